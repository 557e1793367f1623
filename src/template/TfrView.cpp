/*
 * Reads and writes the record every template object begins with, and builds on it the prepared
 * page stream, object creation and copying, and the inspector, JSON dump and XML export of an
 * object's fields. ReadRecord and WriteRecord lay out the fields in the same order, and the
 * version and design form decide which fields are present. EmitPrepared and EmitSymbolPrepared
 * both pass through EmitRecord, which runs the engine's hooks, lets a finish step settle the
 * working lines, and then writes through WritePreparedRecord and writePreparedObject.
 * ListProperties builds one table that InspectorEntries, WriteXmlAttributes and DescribeJson each
 * filter for their own output.
 */
#include "template/TfrView.h"

#include "core/Encoding.h"
#include "core/Numbers.h"
#include "template/AddinRegistry.h"
#include "template/BuiltinViews.h"
#include "template/PropertyText.h"
#include "template/TemplateJson.h"

#include <QJsonArray>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>

namespace mirel::tmpl {

namespace {

// NaN fails the first comparison and gives 0; values at or below the int32 minimum give the
// minimum.
std::int32_t clampToInt(double v) {
    if (!(v > std::numeric_limits<std::int32_t>::min())) // NaN too
        return v > 0 ? std::numeric_limits<std::int32_t>::max()
                     : (std::isnan(v) ? 0 : std::numeric_limits<std::int32_t>::min());
    // Values at or above the maximum saturate; the cast below truncates toward zero, so 1.9 gives
    // 1 and -1.9 gives -1.
    if (v >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

// Writes a type-code byte and, for add-ins only, the class name; readPreparedStream reads the same
// two parts in the same order.
void writeTypeAndClass(const TfrView& view, RecordWriter& out) {
    out.WriteByte(static_cast<std::uint8_t>(view.TypeCode()));
    if (view.TypeCode() == gtAddIn)
        out.WriteCountedString(view.ClassName());
}

} // namespace

// Examples: 10 decodes to 10.0, 11 to 0.011 and 1500 to 1.5. Negative stored values stay whole.
double decodeFrameWidth(std::int32_t stored) { return stored <= 10 ? static_cast<double>(stored) : stored / 1000.0; }

// Examples: 3 encodes to 3, 12 to 12000, 0.5 to 500 and 0.004 to 11.
std::int32_t encodeFrameWidth(double width) {
    if (std::isnan(width))
        return 0;
    if (width == std::floor(width)) {
        // A whole width above 10 stored as itself would read back as thousandths
        // (11 -> 0.011); stored as thousandths it reads back whole.
        return width <= 10 ? clampToInt(width) : clampToInt(width * 1000.0);
    }
    // A negative fraction is rounded half-even to a whole width and stored as itself, so -1.5
    // gives -2, which decodes back as -2.
    if (width < 0)
        return clampToInt(static_cast<double>(core::roundHalfEven(width)));
    const double thousandths = width * 1000.0;
    // Saturates before the cast, so a huge width cannot overflow int32.
    if (thousandths >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    const std::int32_t n = static_cast<std::int32_t>(core::roundHalfEven(thousandths));
    // A stored value of 10 or less reads back as a whole width: the thinnest
    // fraction the file can hold is 0.011.
    return n <= 10 ? 11 : n;
}

// Appends ` name="value"`. Only the value is escaped, so the name has to be a valid XML name
// already.
void XmlAttributes::Add(std::string_view name, std::string_view value) {
    m_text += ' ';
    m_text += name;
    m_text += "=\"";
    m_text += Escape(value);
    m_text += '"';
}

// Each listed character becomes a decimal reference, so '&' becomes "&#38;" and LF becomes
// "&#10;". Every other byte, including bytes above 127, is copied unchanged.
std::string XmlAttributes::Escape(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '"' || c == '<' || c == '>' || c == '&')
            out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ';';
        else
            out += c;
    }
    return out;
}

// Records below version 23 carry no name, and records below 24 carry no version bytes and none of
// the later fields. Every field that is not read keeps its current value.
void TfrView::ReadRecord(RecordReader& in) {
    const int v = in.Version();
    if (v >= 23)
        Name = in.ReadVersionedString();
    if (v >= 24) {
        const std::uint8_t major = in.ReadByte();
        const std::uint8_t minor = in.ReadByte();
        // This must be set before the BandAlign test at the end, which reads m_recordMajor.
        SetRecordVersion(major, minor);
    } else {
        SetRecordVersion(0, 0); // the record carries none of the later fields
    }
    Left = in.ReadInt();
    Top = in.ReadInt();
    Width = in.ReadInt();
    Height = in.ReadInt();
    Flags = in.ReadWord();
    FrameTyp = in.ReadWord();
    // The raw value is kept so that WriteRecord can write it back unchanged.
    m_storedFrameWidth = in.ReadInt();
    FrameWidth = decodeFrameWidth(m_storedFrameWidth);
    FrameColor = in.ReadColor();
    FrameStyle = in.ReadWord();
    FillColor = in.ReadColor();
    // Only design-form records hold the display format; a prepared record keeps the defaults.
    if (in.DesignMode()) {
        Format = in.ReadInt();
        FormatStr = in.ReadVersionedString();
    }
    Memo = in.ReadVersionedList();
    if (in.DesignMode() && v >= 23) {
        Script = in.ReadVersionedList();
        Visible = in.ReadBool16();
    }
    // Records older than 24 leave Restrictions, Tag, GapX and GapY at their defaults, for example
    // an empty tag and gaps of 2 and 1.
    if (v >= 24) {
        Restrictions = in.ReadWord();
        Tag = in.ReadVersionedString();
        GapX = in.ReadInt();
        GapY = in.ReadInt();
    }
    // A pre-24 record was given major 0 above, so BandAlign is read only for records that state
    // major 2 or more.
    if (m_recordMajor >= 2)
        BandAlign = in.ReadByte();
}

// Always writes the newest layout: the name, the version bytes 2 and the class's minor, and all of
// the later fields with BandAlign. It does this whatever version was read.
void TfrView::WriteRecord(RecordWriter& out) const {
    out.WriteCountedString(Name);
    out.WriteByte(2);
    out.WriteByte(WrittenMinorVersion());
    out.WriteInt(Left);
    out.WriteInt(Top);
    out.WriteInt(Width);
    out.WriteInt(Height);
    out.WriteWord(Flags);
    out.WriteWord(FrameTyp);
    // If FrameWidth still matches the stored value it is written raw; otherwise it is re-encoded.
    // For example, after the inspector sets 0.25, the width is written as 250.
    out.WriteInt(decodeFrameWidth(m_storedFrameWidth) == FrameWidth ? m_storedFrameWidth
                                                                    : encodeFrameWidth(FrameWidth));
    out.WriteColor(FrameColor);
    out.WriteWord(FrameStyle);
    out.WriteColor(FillColor);
    // The design-only fields are written under the same design-form condition the reader uses, so
    // the two stay aligned.
    if (out.DesignMode()) {
        out.WriteInt(Format);
        out.WriteCountedString(FormatStr);
    }
    out.WriteLineList(Memo);
    if (out.DesignMode()) {
        out.WriteLineList(Script);
        out.WriteBool16(Visible);
    }
    out.WriteWord(Restrictions);
    out.WriteCountedString(Tag);
    out.WriteInt(GapX);
    out.WriteInt(GapY);
    out.WriteByte(BandAlign);
}

// The base leaves the working lines as BeforeOutput left them; subclasses override this to
// evaluate them.
void TfrView::PrepareLines(PrepareContext& context, Lines& workingMemo) {
    (void)context;
    (void)workingMemo;
}

// PlaceOnBand may move or resize the object. EmitRecord gives the geometry back after the record
// is written.
void TfrView::EmitPrepared(PrepareContext& context, RecordWriter& out) {
    EmitRecord(context, out, [&](Lines& working) {
        PrepareLines(context, working);
        context.PlaceOnBand(*this);
    });
}

// Only the first working line is evaluated, and PlaceOnBand is not called, so the symbol is
// written at its own place.
void TfrView::EmitSymbolPrepared(PrepareContext& context, RecordWriter& out, SymbolLine rule) {
    EmitRecord(context, out, [&](Lines& working) {
        // An object with no lines is written as it is.
        if (working.empty())
            return;
        AnsiString& line = working.front();
        // For Expression, "[x]" is evaluated and "a[x]" is left as typed; for Expanded, any '[' in
        // the line causes it to be expanded, as in "SN:[key1]".
        const bool evaluated =
            rule == SymbolLine::Expression ? !line.empty() && line.front() == '[' : line.find('[') != AnsiString::npos;
        if (!evaluated)
            return;
        // Only std::exception is caught; any other exception passes to the caller.
        try {
            line = rule == SymbolLine::Expression ? context.Evaluate(line) : context.ExpandText(line);
        } catch (const std::exception&) {
            line.assign(1, '0'); // (not = "0": a false -Wrestrict of g++ 12)
        }
    });
}

// Works on a copy of Memo, so the template's lines never change. The hook and the script run
// before the visibility test, so the script can hide the object. keptTag is declared before
// restore and so outlives it; the restore runs even when the finish step or the writing throws.
void TfrView::EmitRecord(PrepareContext& context, RecordWriter& out, const std::function<void(Lines&)>& finish) {
    Lines working = Memo;
    context.BeforeOutput(*this, working);
    context.RunScript(*this);
    // An invisible object writes nothing, but the hook and the script have already run.
    if (!Visible)
        return;
    const AnsiString keptTag = Tag;
    const std::int32_t keptLeft = Left, keptTop = Top, keptWidth = Width, keptHeight = Height;
    struct Restore {
        TfrView& view;
        const AnsiString& tag;
        std::int32_t l, t, w, h;
        ~Restore() {
            view.Tag = tag;
            view.Left = l;
            view.Top = t;
            view.Width = w;
            view.Height = h;
        }
    } restore{*this, keptTag, keptLeft, keptTop, keptWidth, keptHeight};
    // The tag is expanded only when it contains '['; otherwise the text is passed through
    // untouched.
    if (Tag.find('[') != AnsiString::npos)
        Tag = context.ExpandText(Tag);
    finish(working);
    WritePreparedRecord(out, working);
}

// Swapping avoids copying the lines, and SwapBack restores Memo even if writing throws. Afterwards
// workingMemo holds the working lines again.
void TfrView::WritePreparedRecord(RecordWriter& out, Lines& workingMemo) {
    // The prepared body carries the working lines in place of the expressions.
    std::swap(Memo, workingMemo);
    struct SwapBack {
        Lines& a;
        Lines& b;
        ~SwapBack() { std::swap(a, b); }
    } swapBack{Memo, workingMemo};
    writePreparedObject(*this, out);
}

// The entries are appended after whatever the caller's vector already holds. Tag has two entries:
// one for JSON and the inspector, and an XML-only entry later in the table.
void TfrView::ListProperties(std::vector<PropertyEntry>& entries) const {
    using namespace property;
    // The dump's keys are the fields' names in camelCase, the XML's as stored.
    // The XML export writes the tag last and only where there is one.
    static constexpr PropertyEntry kBase[] = {
        {.json = {"className", [](const TfrView& v) { return QJsonValue(QString::fromLatin1(v.ClassName())); }}},
        {.json = {"typeCode", [](const TfrView& v) { return QJsonValue(v.TypeCode()); }}},
        {.name = "Name",
         .kind = kText,
         .read = [](const TfrView& v) { return ansiText(v.Name); },
         .write =
             [](TfrView& v, const QString& t) {
                 // Set as given; the designer checks first that no other object has it.
                 if (t.trimmed().isEmpty())
                     return false;
                 // The name is stored trimmed; a name that is empty or all blanks is rejected and
                 // the object is left unchanged.
                 v.Name = textAnsi(t.trimmed());
                 return true;
             },
         .json = {"name", jsonOf<&TfrView::Name>},
         .xml = {"Name", xmlOf<&TfrView::Name>}},
        {.json = {"recordVersion",
                  [](const TfrView& v) {
                      // The version is dumped as a two-element list [major, minor].
                      return QJsonValue(QJsonArray{v.RecordMajor(), v.RecordMinor()});
                  }}},
        {.name = "Left",
         .kind = kInteger,
         .read = [](const TfrView& v) { return millimetreText(v.Left); },
         .write = [](TfrView& v, const QString& t) { return setUnits(t, v.Left); },
         .json = {"left", jsonOf<&TfrView::Left>},
         .xml = {"Left", xmlOf<&TfrView::Left>}},
        {.name = "Top",
         .kind = kInteger,
         .read = [](const TfrView& v) { return millimetreText(v.Top); },
         .write = [](TfrView& v, const QString& t) { return setUnits(t, v.Top); },
         .json = {"top", jsonOf<&TfrView::Top>},
         .xml = {"Top", xmlOf<&TfrView::Top>}},
        {.name = "Width",
         .kind = kInteger,
         .read = [](const TfrView& v) { return millimetreText(v.Width); },
         .write = [](TfrView& v, const QString& t) { return setSize(t, v.Width); },
         .json = {"width", jsonOf<&TfrView::Width>},
         .xml = {"Width", xmlOf<&TfrView::Width>}},
        {.name = "Height",
         .kind = kInteger,
         .read = [](const TfrView& v) { return millimetreText(v.Height); },
         .write = [](TfrView& v, const QString& t) { return setSize(t, v.Height); },
         .json = {"height", jsonOf<&TfrView::Height>},
         .xml = {"Height", xmlOf<&TfrView::Height>}},
        {.name = "Flags",
         .kind = kInteger,
         .read = [](const TfrView& v) { return QString::number(v.Flags); },
         .write = [](TfrView& v, const QString& t) { return setWord(t, v.Flags); },
         .json = {"flags", jsonOf<&TfrView::Flags>},
         .xml = {"Flags", xmlOf<&TfrView::Flags>}},
        {.name = "FrameTyp",
         .kind = kInteger,
         .read = [](const TfrView& v) { return QString::number(v.FrameTyp); },
         .write = [](TfrView& v, const QString& t) { return setWord(t, v.FrameTyp); },
         .json = {"frameTyp", jsonOf<&TfrView::FrameTyp>},
         .xml = {"FrameTyp", xmlOf<&TfrView::FrameTyp>}},
        {.name = "FrameWidth",
         .kind = kReal,
         .read = [](const TfrView& v) { return QString::fromStdString(core::formatGeneral(v.FrameWidth)); },
         .write =
             [](TfrView& v, const QString& t) {
                 const auto w = parseReal(t);
                 // Accepts widths from 0 to 1000 inclusive. Because m_storedFrameWidth is not
                 // touched, WriteRecord re-encodes the new width.
                 if (!w || *w < 0 || *w > 1000)
                     return false;
                 v.FrameWidth = *w;
                 return true;
             },
         .json = {"frameWidth", jsonOf<&TfrView::FrameWidth>},
         .xml = {"FrameWidth", xmlOf<&TfrView::FrameWidth>}},
        {.name = "FrameColor",
         .kind = kColor,
         .read = [](const TfrView& v) { return colorText(v.FrameColor); },
         .write = [](TfrView& v, const QString& t) { return setColor(t, v.FrameColor); },
         .json = {"frameColor", jsonOf<&TfrView::FrameColor>},
         .xml = {"FrameColor", xmlOf<&TfrView::FrameColor>}},
        {.name = "FrameStyle",
         .kind = kInteger,
         .read = [](const TfrView& v) { return QString::number(v.FrameStyle); },
         .write = [](TfrView& v, const QString& t) { return setWord(t, v.FrameStyle, 5); },
         .json = {"frameStyle", jsonOf<&TfrView::FrameStyle>},
         .xml = {"FrameStyle", xmlOf<&TfrView::FrameStyle>}},
        {.name = "FillColor",
         .kind = kColor,
         .read = [](const TfrView& v) { return colorText(v.FillColor); },
         .write = [](TfrView& v, const QString& t) { return setColor(t, v.FillColor); },
         .json = {"fillColor", jsonOf<&TfrView::FillColor>},
         .xml = {"FillColor", xmlOf<&TfrView::FillColor>}},
        {.json = {"format", jsonOf<&TfrView::Format>}},
        {.json = {"formatStr", jsonOf<&TfrView::FormatStr>}},
        {.json = {"script", jsonOf<&TfrView::Script>}},
        {.json = {"gapX", jsonOf<&TfrView::GapX>}},
        {.json = {"gapY", jsonOf<&TfrView::GapY>}},
        {.name = "Tag",
         .kind = kText,
         .read = [](const TfrView& v) { return ansiText(v.Tag); },
         .write =
             [](TfrView& v, const QString& t) {
                 // The tag is stored untrimmed, and an empty tag is accepted.
                 v.Tag = textAnsi(t);
                 return true;
             },
         .json = {"tag", jsonOf<&TfrView::Tag>}},
        {.name = "BandAlign",
         .kind = kInteger,
         .read = [](const TfrView& v) { return QString::number(v.BandAlign); },
         .write =
             [](TfrView& v, const QString& t) {
                 // setWord writes a uint16_t, so the value is parsed into a temporary and narrowed
                 // afterwards. On failure BandAlign is left unchanged.
                 std::uint16_t align = v.BandAlign;
                 if (!setWord(t, align, 7))
                     return false;
                 v.BandAlign = static_cast<std::uint8_t>(align);
                 return true;
             },
         .json = {"bandAlign", jsonOf<&TfrView::BandAlign>}},
        {.name = "Visible",
         .kind = kBoolean,
         .read = [](const TfrView& v) { return boolText(v.Visible); },
         .write = [](TfrView& v, const QString& t) { return setBool(t, v.Visible); },
         .json = {"visible", jsonOf<&TfrView::Visible>},
         .xml = {"Visible", xmlOf<&TfrView::Visible>}},
        {.xml = {"Tag",
                 [](const TfrView& v) { return v.Tag.empty() ? std::nullopt : std::optional<std::string>(v.Tag); }}},
        {.name = "Memo",
         .kind = kLines,
         .read = [](const TfrView& v) { return linesText(v.Memo); },
         .write =
             [](TfrView& v, const QString& t) {
                 // The whole typed text replaces the lines.
                 v.Memo = linesOf(t);
                 return true;
             },
         .json = {"memo", jsonOf<&TfrView::Memo>}},
        {.name = "Memo.Count",
         .kind = kInteger,
         .read = [](const TfrView& v) { return QString::number(v.Memo.size()); }},
        {.name = "Restrictions",
         .kind = kInteger,
         .read = [](const TfrView& v) { return QString::number(v.Restrictions); },
         .write = [](TfrView& v, const QString& t) { return setWord(t, v.Restrictions); },
         .json = {"restrictions", jsonOf<&TfrView::Restrictions>}},
    };
    entries.insert(entries.end(), std::begin(kBase), std::end(kBase));
}

// Drops entries that have no inspector name, such as className, typeCode and the XML-only Tag, as
// well as entries whose listed hook rejects this object.
std::vector<PropertyEntry> TfrView::InspectorEntries() const {
    std::vector<PropertyEntry> entries;
    ListProperties(entries);
    std::erase_if(entries, [this](const PropertyEntry& e) { return !e.name || (e.listed && !e.listed(*this)); });
    return entries;
}

void TfrView::FillPopupMenu(PopupMenu& menu) {
    // The item toggles bit 0 of Flags.
    menu.AddCheckItem(QStringLiteral("伸展"), Stretched(), [this](bool on) { SetStretched(on); });
}

bool TfrView::OpenEditor(DesignerContext& context) {
    (void)context;
    // The base class has no editor.
    return false;
}

// Entries without an XML name are skipped, and so are values of nullopt, such as an empty tag.
void TfrView::WriteXmlAttributes(XmlAttributes& attributes) const {
    std::vector<PropertyEntry> entries;
    ListProperties(entries);
    for (const PropertyEntry& e : entries)
        if (e.xml.name)
            if (const std::optional<std::string> value = e.xml.value(*this))
                attributes.Add(e.xml.name, *value);
}

// Each key is assigned into the object, so a key already present in `into` is overwritten.
void TfrView::DescribeJson(QJsonObject& into) const {
    std::vector<PropertyEntry> entries;
    ListProperties(entries);
    for (const PropertyEntry& e : entries)
        if (e.json.key)
            into[QLatin1String(e.json.key)] = e.json.value(*this);
}

// A high byte of 0xFF marks a system colour whose index is in the low byte. Any other high byte is
// ignored, so 0x0000FF gives red (255,0,0) and kNoColor comes out as white.
QColor toQColor(std::uint32_t color) {
    if ((color >> 24) == 0xFF) {
        // System colours: the ones templates use, in their Windows default look.
        switch (color & 0xFF) {
        case 5: return QColor(255, 255, 255);  // window
        case 8: return QColor(0, 0, 0);        // window text
        case 15: return QColor(240, 240, 240); // button face
        case 16: return QColor(160, 160, 160); // button shadow
        // Unknown system indices are drawn mid grey.
        default: return QColor(128, 128, 128);
        }
    }
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// An add-in is looked up by its exact class name. An unregistered name, or a type code with no
// class, gives nullptr.
std::unique_ptr<TfrView> createView(int typeCode, std::string_view className) {
    switch (typeCode) {
    case gtMemo: return std::make_unique<TfrMemoView>();
    case gtPicture: return std::make_unique<TfrPictureView>();
    case gtBand: return std::make_unique<TfrBandView>();
    case gtSubReport: return std::make_unique<TfrSubReportView>();
    case gtLine: return std::make_unique<TfrLineView>();
    case gtAddIn:
        if (const AddinClass* addin = addinRegistry().Find(className))
            return addin->create();
        return nullptr;
    default: return nullptr;
    }
}

// Copies the object by writing its record and reading it back into a new object of the same class.
// It gives nullptr when that class cannot be created.
std::unique_ptr<TfrView> cloneView(const TfrView& view) {
    std::unique_ptr<TfrView> copy = createView(view.TypeCode(), view.ClassName());
    if (!copy)
        return nullptr;
    RecordWriter out;
    view.WriteRecord(out);
    RecordReader in(out.Bytes());
    copy->ReadRecord(in);
    return copy;
}

void writePreparedObject(const TfrView& view, RecordWriter& out) {
    writeTypeAndClass(view, out);
    view.WriteRecord(out);
}

// An empty stream gives an empty list and leaves `problem` untouched. Otherwise the first byte
// sets the reader's version, and each object follows as a type code, a class name for add-ins, and
// then a body.
ViewList readPreparedStream(std::string_view stream, std::string* problem) {
    ViewList views;
    RecordReader in(stream, kCurrentVersion, RecordForm::Prepared);
    if (in.AtEnd())
        return views;
    in.SetVersion(in.ReadByte());
    while (!in.AtEnd()) {
        const int typeCode = in.ReadByte();
        AnsiString className;
        if (typeCode == gtAddIn)
            className = in.ReadVersionedString();
        std::unique_ptr<TfrView> view = createView(typeCode, className);
        // Reading stops at this point; the objects read so far are returned.
        if (!view) {
            if (problem)
                *problem = typeCode == gtAddIn ? "object of unknown class " + core::toUtf8(className) + " ends the page"
                                               : "object of type code " + std::to_string(typeCode) + " ends the page";
            break;
        }
        // Only RecordError is caught. The partly read object is kept in the list, and any other
        // exception propagates.
        try {
            view->ReadRecord(in);
        } catch (const RecordError& e) {
            // Without end offsets nothing after a damaged body can be found.
            if (problem)
                *problem = std::string("damaged object ends the page: ") + e.what();
            views.push_back(std::move(view));
            break;
        }
        views.push_back(std::move(view));
    }
    return views;
}

// Writes the current version byte and then each object unevaluated. Each element must be non-null,
// since it is dereferenced.
std::string writePreparedStream(const ViewList& views) {
    RecordWriter out(RecordForm::Prepared);
    out.WriteByte(kCurrentVersion);
    for (const auto& view : views)
        writePreparedObject(*view, out);
    return out.TakeBytes();
}

} // namespace mirel::tmpl
