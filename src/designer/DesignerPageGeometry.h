#pragma once
// What the designer's page view measures with: page units of the stored
// paper sizes, bands, and the handles of a frame.

#include "template/TfrView.h"

#include <cmath>
#include <cstdint>

namespace mirel::designer {

// Tenths of a millimetre (the paper sizes) in page units, 18 per 5 mm.
inline std::int32_t unitsOfTenths(std::int64_t tenths) {
    return static_cast<std::int32_t>(std::llround(static_cast<double>(tenths) * 18.0 / 50.0));
}

inline bool isBand(const tmpl::TfrView& view) { return view.TypeCode() == tmpl::gtBand; }

constexpr int kHandle = 5; // handle size, pixels

} // namespace mirel::designer
