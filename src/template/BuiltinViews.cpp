/*
 * Reads, writes and lists the properties of the built-in text, picture, band and sub-report
 * objects, and expands bracketed text in text objects while a report is prepared. Each ReadRecord
 * calls its base reader first, then reads its own fields in the order WriteRecord writes them.
 * Some of these reads depend on the stream's version, the record's version or design mode. Entries
 * with a name feed the property inspector, entries with a JSON key feed the dump, and a listed
 * predicate limits a band entry to some band types.
 */
#include "template/BuiltinViews.h"

#include "core/Encoding.h"
#include "template/PropertyText.h"

namespace mirel::tmpl {

// Display names of band types, indexed by BandType(). There are 23 of them, and the BandType
// reader falls back to the number for any type outside 0 to 22.
const std::array<const char*, 23> kBandTypeNames = {
    "报表标题", "报表合计", "页头",     "页脚",       "主项头",   "主项数据", "主项脚", "细项头",
    "细项数据", "细项脚",   "子细项头", "子细项数据", "子细项脚", "覆盖",     "栏目头", "栏目脚",
    "分组头",   "分组脚",   "交叉表头", "交叉表数据", "交叉表脚", "子",       "无",
};

void TfrMemoView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    FontName = in.ReadVersionedString();
    FontSize = in.ReadInt();
    FontStyle = in.ReadWord();
    FontColor = in.ReadColor();
    Alignment = in.ReadInt();
    const std::uint16_t charset = in.ReadWord();
    // Before version 23 the stored charset is not trusted: the default applies.
    Charset = in.Version() >= 23 ? charset : 1;
    // Highlight fields are present only in design-mode streams, so reader and writer must use the
    // same mode or every field after them shifts.
    if (in.DesignMode()) {
        HighlightStyle = in.ReadWord();
        HighlightFontColor = in.ReadColor();
        HighlightFillColor = in.ReadColor();
        Highlight = in.ReadVersionedString();
    }
    // The spacing fields exist from version 24 on, and earlier records keep the current values.
    if (in.Version() >= 24) {
        LineSpacing = in.ReadInt();
        CharSpacing = in.ReadInt();
    }
    // Text objects of the first format always wrapped their lines.
    if (in.Version() == 21)
        Flags |= kWordWrap;
}

void TfrMemoView::WriteRecord(RecordWriter& out) const {
    TfrView::WriteRecord(out);
    out.WriteCountedString(FontName);
    out.WriteInt(FontSize);
    out.WriteWord(FontStyle);
    out.WriteColor(FontColor);
    out.WriteInt(Alignment);
    out.WriteWord(Charset);
    // Design mode decides here too, while LineSpacing and CharSpacing are written with no version
    // check.
    if (out.DesignMode()) {
        out.WriteWord(HighlightStyle);
        out.WriteColor(HighlightFontColor);
        out.WriteColor(HighlightFillColor);
        out.WriteCountedString(Highlight);
    }
    out.WriteInt(LineSpacing);
    out.WriteInt(CharSpacing);
}

// Alignment's setter carries the bounds 0 and 31. The spacing and gap setters are given no bounds.
void TfrMemoView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    using namespace property;
    // Listed for text objects only, so the casts hold. The font is one entry in
    // the inspector and its parts in the dump; the gaps are in the common part
    // of the dump.
    static constexpr PropertyEntry kOwn[] = {
        {.name = "Font",
         .kind = kEditor,
         .read =
             [](const TfrView& v) {
                 // The Font entry's text is built from the name, size and style through fontText.
                 // The entry has no write and is edited through an editor.
                 const auto& m = static_cast<const TfrMemoView&>(v);
                 return fontText(m.FontName, m.FontSize, m.FontStyle);
             }},
        {.json = {"fontName", jsonOf<&TfrMemoView::FontName>}},
        {.json = {"fontSize", jsonOf<&TfrMemoView::FontSize>}},
        {.json = {"fontStyle", jsonOf<&TfrMemoView::FontStyle>}},
        {.json = {"fontColor", jsonOf<&TfrMemoView::FontColor>}},
        {.json = {"charset", jsonOf<&TfrMemoView::Charset>}},
        {.json = {"highlightStyle", jsonOf<&TfrMemoView::HighlightStyle>}},
        {.json = {"highlightFontColor", jsonOf<&TfrMemoView::HighlightFontColor>}},
        {.json = {"highlightFillColor", jsonOf<&TfrMemoView::HighlightFillColor>}},
        {.name = "Alignment",
         .kind = kInteger,
         .read = numberText<&TfrMemoView::Alignment>,
         .write = setNumber<&TfrMemoView::Alignment, 0, 31>,
         .json = {"alignment", jsonOf<&TfrMemoView::Alignment>}},
        {.name = "Highlight",
         .kind = kText,
         .read = [](const TfrView& v) { return ansiText(static_cast<const TfrMemoView&>(v).Highlight); },
         .write =
             [](TfrView& v, const QString& t) {
                 // Inspector text is converted back to the stored ANSI form, and the write always
                 // reports success.
                 static_cast<TfrMemoView&>(v).Highlight = textAnsi(t);
                 return true;
             },
         .json = {"highlight", jsonOf<&TfrMemoView::Highlight>}},
        {.name = "LineSpacing",
         .kind = kInteger,
         .read = numberText<&TfrMemoView::LineSpacing>,
         .write = setNumber<&TfrMemoView::LineSpacing>,
         .json = {"lineSpacing", jsonOf<&TfrMemoView::LineSpacing>}},
        {.name = "CharSpacing",
         .kind = kInteger,
         .read = numberText<&TfrMemoView::CharSpacing>,
         .write = setNumber<&TfrMemoView::CharSpacing>,
         .json = {"charSpacing", jsonOf<&TfrMemoView::CharSpacing>}},
        {.name = "GapX", .kind = kInteger, .read = numberText<&TfrView::GapX>, .write = setNumber<&TfrView::GapX>},
        {.name = "GapY", .kind = kInteger, .read = numberText<&TfrView::GapY>, .write = setNumber<&TfrView::GapY>},
        {.name = "WordWrap",
         .kind = kBoolean,
         .read = [](const TfrView& v) { return boolText(v.Flags & kWordWrap); },
         .write = [](TfrView& v, const QString& t) { return setFlag(t, v.Flags, kWordWrap); }},
        {.name = "AutoWidth",
         .kind = kBoolean,
         .read = [](const TfrView& v) { return boolText(v.Flags & kAutoWidth); },
         .write = [](TfrView& v, const QString& t) { return setFlag(t, v.Flags, kAutoWidth); }},
        {.name = "TextOnly",
         .kind = kBoolean,
         .read = [](const TfrView& v) { return boolText(v.Flags & kTextOnly); },
         .write = [](TfrView& v, const QString& t) { return setFlag(t, v.Flags, kTextOnly); }},
    };
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

void TfrMemoView::PrepareLines(PrepareContext& context, Lines& workingMemo) {
    // Objects flagged TextOnly are left as written, so brackets in them stay literal.
    if (Flags & kTextOnly)
        return;
    // Only lines that contain '[' go through ExpandText, whose result replaces the line. For
    // example, "Total [Sum]" is expanded while "Total" is left untouched.
    for (AnsiString& line : workingMemo)
        if (line.find('[') != AnsiString::npos)
            line = context.ExpandText(line);
}

void TfrPictureView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    GraphicKind = in.ReadByte();
    // Records of version 10 or below carry no blob type, so BlobType keeps its current value.
    if (RecordVersion() > 10)
        BlobType = in.ReadByte();
    const std::int32_t end = in.ReadInt();
    // The graphic runs to its end offset; an offset before here holds none.
    Graphic = in.ReadBytesUntil(end);
}

void TfrPictureView::WriteRecord(RecordWriter& out) const {
    TfrView::WriteRecord(out);
    out.WriteByte(GraphicKind);
    // BlobType is always written, whatever record version was read.
    out.WriteByte(BlobType);
    // As for rich text, the end offset is reserved before the graphic and patched once its end is
    // known.
    const size_t end = out.WritePlaceholder();
    out.WriteBytes(Graphic);
    out.PatchEndOffset(end);
}

void TfrPictureView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    static constexpr PropertyEntry kOwn[] = {
        {.json = {"graphicKind", jsonOf<&TfrPictureView::GraphicKind>}},
        {.json = {"blobType", jsonOf<&TfrPictureView::BlobType>}},
        {.json = {"graphicBytes", jsonByteCount<&TfrPictureView::Graphic>}},
    };
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

void TfrBandView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    // The column and child-band fields exist from stream version 24, and Master also needs a
    // record version above 20. Older records keep the current values.
    if (in.Version() >= 24) {
        ChildBand = in.ReadCountedString();
        Columns = in.ReadInt();
        ColumnWidth = in.ReadInt();
        ColumnGap = in.ReadInt();
        NewColumnAfter = in.ReadInt();
        if (RecordVersion() > 20)
            Master = in.ReadCountedString();
    }
}

void TfrBandView::WriteRecord(RecordWriter& out) const {
    TfrView::WriteRecord(out);
    out.WriteCountedString(ChildBand);
    out.WriteInt(Columns);
    out.WriteInt(ColumnWidth);
    out.WriteInt(ColumnGap);
    out.WriteInt(NewColumnAfter);
    out.WriteCountedString(Master);
}

namespace {

// These predicates take the band's type from FrameTyp and serve as the listed filters below. For
// example, a group header gets Condition and Master, and a page footer gets no ChildBand.
bool isDataBand(const TfrView& v) {
    const int type = v.FrameTyp;
    return type == btMasterData || type == btDetailData || type == btSubDetailData || type == btCrossData;
}
bool hasColumns(const TfrView& v) {
    const int type = v.FrameTyp;
    return type == btMasterData || type == btDetailData || type == btSubDetailData;
}
bool isGroupHeader(const TfrView& v) { return v.FrameTyp == btGroupHeader; }
bool hasChildBand(const TfrView& v) { return v.FrameTyp != btPageFooter; }

} // namespace

// The band type is listed read-only. The Columns setter carries the bounds 1 to 1000 and
// NewColumnAfter a lower bound of 1. ColumnWidth and ColumnGap are shown and parsed through
// millimetreText and setSize.
void TfrBandView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    using namespace property;
    // Listed for bands only, so the casts hold. What the inspector offers for a
    // band depends on its type: the data source for data bands, columns for the
    // master, detail and sub-detail data, condition and master for a group
    // header, the child band for every type but the page footer. The dump has
    // them all; the data source and condition are its formatStr.
    static constexpr PropertyEntry kOwn[] = {
        {.name = "BandType",
         .kind = kText,
         .read =
             [](const TfrView& v) {
                 // Example: a type of 30 lies past the 23 names and shows as "30", and a negative
                 // type also shows as its number.
                 const int type = static_cast<const TfrBandView&>(v).BandType();
                 return type >= 0 && type < static_cast<int>(kBandTypeNames.size())
                            ? QString::fromUtf8(kBandTypeNames[static_cast<size_t>(type)])
                            : QString::number(type);
             },
         .json = {"bandType",
                  [](const TfrView& v) { return QJsonValue(static_cast<const TfrBandView&>(v).BandType()); }}},
        {.name = "DataSet",
         .kind = kText,
         .read = [](const TfrView& v) { return ansiText(v.FormatStr); },
         .write =
             [](TfrView& v, const QString& t) {
                 // DataSet and Condition both edit FormatStr, trimmed of surrounding spaces. The
                 // listed filters keep them on different band types: data bands and group headers.
                 v.FormatStr = textAnsi(t.trimmed());
                 return true;
             },
         .listed = isDataBand},
        {.name = "Columns",
         .kind = kInteger,
         .read = numberText<&TfrBandView::Columns>,
         .write = setNumber<&TfrBandView::Columns, 1, 1000>,
         .listed = hasColumns,
         .json = {"columns", jsonOf<&TfrBandView::Columns>}},
        {.name = "ColumnWidth",
         .kind = kInteger,
         .read = [](const TfrView& v) { return millimetreText(static_cast<const TfrBandView&>(v).ColumnWidth); },
         .write = [](TfrView& v, const QString& t) { return setSize(t, static_cast<TfrBandView&>(v).ColumnWidth); },
         .listed = hasColumns,
         .json = {"columnWidth", jsonOf<&TfrBandView::ColumnWidth>}},
        {.name = "ColumnGap",
         .kind = kInteger,
         .read = [](const TfrView& v) { return millimetreText(static_cast<const TfrBandView&>(v).ColumnGap); },
         .write = [](TfrView& v, const QString& t) { return setSize(t, static_cast<TfrBandView&>(v).ColumnGap); },
         .listed = hasColumns,
         .json = {"columnGap", jsonOf<&TfrBandView::ColumnGap>}},
        {.name = "NewColumnAfter",
         .kind = kInteger,
         .read = numberText<&TfrBandView::NewColumnAfter>,
         .write = setNumber<&TfrBandView::NewColumnAfter, 1>,
         .listed = hasColumns,
         .json = {"newColumnAfter", jsonOf<&TfrBandView::NewColumnAfter>}},
        {.name = "Condition",
         .kind = kText,
         .read = [](const TfrView& v) { return ansiText(v.FormatStr); },
         .write =
             [](TfrView& v, const QString& t) {
                 v.FormatStr = textAnsi(t.trimmed());
                 return true;
             },
         .listed = isGroupHeader},
        {.name = "Master",
         .kind = kText,
         .read = [](const TfrView& v) { return ansiText(static_cast<const TfrBandView&>(v).Master); },
         .write =
             [](TfrView& v, const QString& t) {
                 static_cast<TfrBandView&>(v).Master = textAnsi(t.trimmed());
                 return true;
             },
         .listed = isGroupHeader,
         .json = {"master", jsonOf<&TfrBandView::Master>}},
        {.name = "ChildBand",
         .kind = kText,
         .read = [](const TfrView& v) { return ansiText(static_cast<const TfrBandView&>(v).ChildBand); },
         .write =
             [](TfrView& v, const QString& t) {
                 // Names are stored trimmed, so " Band1 " becomes "Band1".
                 static_cast<TfrBandView&>(v).ChildBand = textAnsi(t.trimmed());
                 return true;
             },
         .listed = hasChildBand,
         .json = {"childBand", jsonOf<&TfrBandView::ChildBand>}},
    };
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

void TfrSubReportView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    // SubPage, one integer, follows the common part and is written back in the same place.
    SubPage = in.ReadInt();
}

void TfrSubReportView::WriteRecord(RecordWriter& out) const {
    TfrView::WriteRecord(out);
    out.WriteInt(SubPage);
}

void TfrSubReportView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    static constexpr PropertyEntry kOwn[] = {{.json = {"subPage", jsonOf<&TfrSubReportView::SubPage>}}};
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

} // namespace mirel::tmpl
