#include "template/SymbolLayoutCache.h"

#include "template/RecordStream.h"

namespace mirel::tmpl {

std::string symbolLayoutKey(const TfrView& view, const PaintContext& context, std::string_view text) {
    RecordWriter out;
    out.WriteBareString(view.ClassName());
    out.WriteByte(0);
    view.WriteRecord(out);
    out.WriteDouble(context.dotsPerInch);
    out.WriteByte(context.plainPdf ? 1 : 0);
    out.WriteByte(context.designMode ? 1 : 0);
    // Last, so that where the record ends and the text begins is never in doubt.
    out.WriteBytes(text);
    return out.TakeBytes();
}

} // namespace mirel::tmpl
