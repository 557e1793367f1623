/*
 * Reads, writes and lists the properties of the general add-in objects. Each ReadRecord first lets
 * its base class read its part, then reads the class's own fields. Each WriteRecord writes them
 * back in the same order, so the two must change together. ListProperties appends a static table
 * of JSON entries after the base class's entries. Opaque data is read by a length, a fixed count
 * or an end offset and written back byte for byte.
 */
#include "template/AddinViews.h"

#include "template/PropertyText.h"

#include <QJsonArray>

namespace mirel::tmpl {

const std::array<const char*, 7> TfrCrossView::kPartNames = {
    "ColumnHeaderMemo", "ColumnTotalMemo", "GrandColumnTotalMemo", "RowHeaderMemo",
    "CellMemo",         "RowTotalMemo",    "GrandRowTotalMemo",
};

void TfrShapeView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    // One byte, read with no check against the Kind values, so an unknown shape number is kept and
    // written back as read.
    Shape = in.ReadByte();
}

void TfrShapeView::WriteRecord(RecordWriter& out) const {
    TfrView::WriteRecord(out);
    out.WriteByte(Shape);
}

void TfrShapeView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    static constexpr PropertyEntry kOwn[] = {{.json = {"shape", jsonOf<&TfrShapeView::Shape>}}};
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

// Gradient mode is marked only by ShadowWidth. Switching it on also sets RoundSize, which then
// serves as the gradient style, to 0. Switching it off leaves RoundSize as it is, for example 0
// after a trip through gradient mode.
void TfrRoundRectView::SetGradient(bool on) {
    if (on) {
        ShadowWidth = kGradientMark;
        RoundSize = 0;
    } else {
        ShadowWidth = 10;
    }
}

void TfrRoundRectView::ReadRecord(RecordReader& in) {
    // The whole text-object body comes first, then the shadow and corner fields, in the order
    // WriteRecord uses.
    TfrMemoView::ReadRecord(in);
    ShadowColor = in.ReadColor();
    ShadowWidth = in.ReadInt();
    FullFrame = in.ReadByte();
    RoundRect = in.ReadByte();
    RoundSize = in.ReadInt();
}

void TfrRoundRectView::WriteRecord(RecordWriter& out) const {
    TfrMemoView::WriteRecord(out);
    out.WriteColor(ShadowColor);
    out.WriteInt(ShadowWidth);
    out.WriteByte(FullFrame);
    out.WriteByte(RoundRect);
    out.WriteInt(RoundSize);
}

void TfrRoundRectView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrMemoView::ListProperties(entries);
    // The gradient entry is derived rather than stored: it is true exactly when ShadowWidth is
    // -99.
    static constexpr PropertyEntry kOwn[] = {
        {.json = {"shadowColor", jsonOf<&TfrRoundRectView::ShadowColor>}},
        {.json = {"shadowWidth", jsonOf<&TfrRoundRectView::ShadowWidth>}},
        {.json = {"fullFrame", jsonOf<&TfrRoundRectView::FullFrame>}},
        {.json = {"roundRect", jsonOf<&TfrRoundRectView::RoundRect>}},
        {.json = {"roundSize", jsonOf<&TfrRoundRectView::RoundSize>}},
        {.json = {"gradient",
                  [](const TfrView& v) { return QJsonValue(static_cast<const TfrRoundRectView&>(v).Gradient()); }}},
    };
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

void TfrCheckBoxView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    if (in.Version() >= 24) {
        CheckStyle = in.ReadByte();
        CheckColor = in.ReadColor();
    }
}

void TfrCheckBoxView::WriteRecord(RecordWriter& out) const {
    TfrView::WriteRecord(out);
    out.WriteByte(CheckStyle);
    out.WriteColor(CheckColor);
}

void TfrCheckBoxView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    static constexpr PropertyEntry kOwn[] = {
        {.json = {"checkStyle", jsonOf<&TfrCheckBoxView::CheckStyle>}},
        {.json = {"checkColor", jsonOf<&TfrCheckBoxView::CheckColor>}},
    };
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

void TfrRichView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    // Layout: a content flag, an absolute end offset, then the text bytes up to that offset. The
    // text is read only when the flag is exactly 1, and any other flag leaves RichText empty.
    const std::uint8_t hasContent = in.ReadByte();
    const std::int32_t end = in.ReadInt();
    RichText.clear();
    if (hasContent == 1)
        RichText = in.ReadBytesUntil(end);
    // The record goes on at the end offset whatever the text took; never back.
    if (end > static_cast<std::int64_t>(in.Position()))
        in.Seek(static_cast<size_t>(end));
}

void TfrRichView::WriteRecord(RecordWriter& out) const {
    TfrView::WriteRecord(out);
    // The flag is derived from whether RichText is empty, so an object read with a flag other than
    // 0 or 1 is written with 0.
    out.WriteByte(RichText.empty() ? 0 : 1);
    // The end offset is not known until the text is out, so a placeholder is reserved here and
    // patched with the end position afterwards.
    const size_t end = out.WritePlaceholder();
    out.WriteBytes(RichText);
    out.PatchEndOffset(end);
}

void TfrRichView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    static constexpr PropertyEntry kOwn[] = {{.json = {"richTextBytes", jsonByteCount<&TfrRichView::RichText>}}};
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

void TfrOLEView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    // Cleared first so that a record without an object keeps no data from an earlier read.
    HasObject = false;
    Storage.clear();
    if (in.ReadByte() == 0)
        return;
    // After a non-zero presence byte the signature must follow. Anything else throws RecordError,
    // and the rest of the record is not read.
    if (in.ReadInt() != kSignature)
        throw RecordError("Invalid stream format");
    DrawAspect = in.ReadInt();
    const std::int32_t n = in.ReadInt();
    // A zero or negative stored length reads no bytes. For example, -5 gives an empty Storage
    // while HasObject still becomes true.
    Storage = in.ReadBytes(n > 0 ? static_cast<size_t>(n) : 0);
    HasObject = true;
}

void TfrOLEView::WriteRecord(RecordWriter& out) const {
    TfrView::WriteRecord(out);
    // Only the presence byte 0 is written when there is no object, which matches the early return
    // in ReadRecord.
    if (!HasObject) {
        out.WriteByte(0);
        return;
    }
    out.WriteByte(1);
    out.WriteInt(kSignature);
    out.WriteInt(DrawAspect);
    out.WriteInt(static_cast<std::int32_t>(Storage.size()));
    out.WriteBytes(Storage);
}

void TfrOLEView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    static constexpr PropertyEntry kOwn[] = {
        {.json = {"hasObject", jsonOf<&TfrOLEView::HasObject>}},
        {.json = {"drawAspect", jsonOf<&TfrOLEView::DrawAspect>}},
        {.json = {"storageBytes", jsonByteCount<&TfrOLEView::Storage>}},
    };
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

// Example: a chart read as a picture has empty lines and names, so with a non-empty Picture this
// returns false and the picture is written back. A new chart with no picture returns true and
// writes its default definition.
bool TfrChartView::WritesDefinition() const {
    // A chart with neither lines nor object names was drawn in the chart
    // component and is stored as its picture. With no picture to store (this
    // system draws none) the definition is written, so nothing is lost.
    return !Memo.empty() || !CaptionsObject.empty() || !DataObject.empty() || Picture.empty();
}

void TfrChartView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    // A first byte of 1 means the body is only a length-prefixed picture. The definition fields
    // are then not read and keep their current values.
    if (in.ReadByte() == 1) {
        const std::int32_t n = in.ReadInt();
        Picture = in.ReadBytes(n > 0 ? static_cast<size_t>(n) : 0);
        return;
    }
    ChartType = in.ReadByte();
    for (std::uint8_t& option : Options)
        option = in.ReadByte();
    CaptionStyle = in.ReadByte();
    Top10Count = in.ReadInt();
    // The reserved block is padded to 36 bytes if fewer came back, so WriteRecord always writes a
    // block of that fixed size.
    Reserved = in.ReadBytes(36);
    Reserved.resize(36, '\0');
    CaptionsObject = in.ReadCountedString();
    DataObject = in.ReadCountedString();
    Top10Caption = in.ReadCountedString();
}

void TfrChartView::WriteRecord(RecordWriter& out) const {
    TfrView::WriteRecord(out);
    // The marker byte mirrors ReadRecord: 1 before a picture, 0 before a definition.
    if (!WritesDefinition()) {
        out.WriteByte(1);
        out.WriteInt(static_cast<std::int32_t>(Picture.size()));
        out.WriteBytes(Picture);
        return;
    }
    out.WriteByte(0);
    out.WriteByte(ChartType);
    for (std::uint8_t option : Options)
        out.WriteByte(option);
    out.WriteByte(CaptionStyle);
    out.WriteInt(Top10Count);
    out.WriteBytes(Reserved);
    out.WriteCountedString(CaptionsObject);
    out.WriteCountedString(DataObject);
    out.WriteCountedString(Top10Caption);
}

void TfrChartView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    static constexpr PropertyEntry kOwn[] = {
        {.json = {"chartType", jsonOf<&TfrChartView::ChartType>}},
        {.json = {"options",
                  [](const TfrView& v) {
                      // Each option byte becomes a JSON boolean, and any non-zero value shows as
                      // true.
                      QJsonArray options;
                      for (std::uint8_t option : static_cast<const TfrChartView&>(v).Options)
                          options.append(option != 0);
                      return QJsonValue(options);
                  }}},
        {.json = {"captionStyle", jsonOf<&TfrChartView::CaptionStyle>}},
        {.json = {"top10Count", jsonOf<&TfrChartView::Top10Count>}},
        {.json = {"reservedBytes", jsonByteCount<&TfrChartView::Reserved>}},
        {.json = {"captionsObject", jsonOf<&TfrChartView::CaptionsObject>}},
        {.json = {"dataObject", jsonOf<&TfrChartView::DataObject>}},
        {.json = {"top10Caption", jsonOf<&TfrChartView::Top10Caption>}},
        {.json = {"pictureBytes", jsonByteCount<&TfrChartView::Picture>}},
    };
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

void TfrCrossView::ReadRecord(RecordReader& in) {
    TfrView::ReadRecord(in);
    // The record's minor version decides how many fields follow: 1 adds the grand total and the
    // widths, 2 adds the dictionary and name length, and 3 adds the data caption. Example: with
    // minor 1, Dictionary, MaxNameLen and DataCaption are not read and keep their current values
    // (100 and "Data" on a new object).
    const int minor = RecordMinor();
    InternalFrame = in.ReadByte();
    RepeatCaptions = in.ReadByte();
    ShowHeader = in.ReadByte();
    if (minor >= 1) {
        ShowGrandTotal = in.ReadByte();
        DataWidth = in.ReadInt();
        HeaderWidth = in.ReadInt();
    }
    if (minor >= 2) {
        Dictionary = in.ReadCountedString();
        MaxNameLen = in.ReadInt();
    }
    if (minor >= 3)
        DataCaption = in.ReadCountedString();
}

void TfrCrossView::WriteRecord(RecordWriter& out) const {
    // Every field is written, which matches minor 3, the value WrittenMinorVersion returns.
    TfrView::WriteRecord(out);
    out.WriteByte(InternalFrame);
    out.WriteByte(RepeatCaptions);
    out.WriteByte(ShowHeader);
    out.WriteByte(ShowGrandTotal);
    out.WriteInt(DataWidth);
    out.WriteInt(HeaderWidth);
    out.WriteCountedString(Dictionary);
    out.WriteInt(MaxNameLen);
    out.WriteCountedString(DataCaption);
}

void TfrCrossView::ListProperties(std::vector<PropertyEntry>& entries) const {
    TfrView::ListProperties(entries);
    static constexpr PropertyEntry kOwn[] = {
        {.json = {"internalFrame", jsonOf<&TfrCrossView::InternalFrame>}},
        {.json = {"repeatCaptions", jsonOf<&TfrCrossView::RepeatCaptions>}},
        {.json = {"showHeader", jsonOf<&TfrCrossView::ShowHeader>}},
        {.json = {"showGrandTotal", jsonOf<&TfrCrossView::ShowGrandTotal>}},
        {.json = {"dataWidth", jsonOf<&TfrCrossView::DataWidth>}},
        {.json = {"headerWidth", jsonOf<&TfrCrossView::HeaderWidth>}},
        {.json = {"dictionary", jsonOf<&TfrCrossView::Dictionary>}},
        {.json = {"maxNameLen", jsonOf<&TfrCrossView::MaxNameLen>}},
        {.json = {"dataCaption", jsonOf<&TfrCrossView::DataCaption>}},
    };
    entries.insert(entries.end(), std::begin(kOwn), std::end(kOwn));
}

} // namespace mirel::tmpl
