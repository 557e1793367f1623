#pragma once
// Printer calibration: per printer, how far it moves what it prints and how
// much it stretches it, measured on its calibration page and corrected on every
// job sent to it. Kept in the home folder's "calibration.json", one object per
// printer name:
//   {"Zebra": {"offset_x": 1.5, "offset_y": -2, "scale_x": 1, "scale_y": 1.01}}
// The file is small and written whole (a temporary file, then a rename).

#include "template/PagePainter.h"

#include <QString>
#include <map>
#include <stdexcept>

namespace mirel::tmpl {
class TfrPage;
}

namespace mirel::production {

// The file cannot be read, holds something else than calibrations, or cannot
// be written; the message says why (UTF-8).
class CalibrationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bounds of a calibration: beyond them it is a typing error, not a printer.
inline constexpr double kMostCalibrationOffset = 50.0; // mm, either way
inline constexpr double kLeastCalibrationScale = 0.8;
inline constexpr double kMostCalibrationScale = 1.2;

// Why a calibration cannot be stored ("offset x 60 mm is not from -50 to 50"),
// empty when it can.
QString calibrationProblem(const tmpl::PageCalibration& calibration);

// The calibration file: reads on each call, so every job takes what was
// stored last, by any program.
class CalibrationStore {
public:
    explicit CalibrationStore(QString path = defaultPath()) : m_path(std::move(path)) {}
    static QString defaultPath(); // "calibration.json" in the home folder

    const QString& path() const { return m_path; }
    // Every printer's calibration; none when the file does not exist.
    std::map<QString, tmpl::PageCalibration> all() const;
    // The printer's calibration; no correction when none is stored.
    tmpl::PageCalibration of(const QString& printer) const;
    // Stores the printer's calibration (a calibration without correction
    // removes the printer's entry), keeping the others.
    void store(const QString& printer, const tmpl::PageCalibration& calibration);

private:
    QString m_path;
};

// The calibration as the command line and the file write it:
// {"printer":"Zebra","offset_x":1.5,"offset_y":-2,"scale_x":1,"scale_y":1.01}.
QString calibrationJson(const QString& printer, const tmpl::PageCalibration& calibration);

// The calibration page of a template's page: its paper, with millimetre
// rulers from the paper's corner and a crosshair at each corner of each label
// cell its master data band fills (see labelCells). Printed with the
// printer's calibration, it shows what is left to correct.
tmpl::TfrPreparedPage calibrationPage(const tmpl::TfrPage& page);

} // namespace mirel::production
