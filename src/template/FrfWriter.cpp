// Writing a template, and the parts of TfrReport that reading and writing share.

#include "template/TfrReport.h"

#include "core/Files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cctype>
#include <cmath>
#include <unordered_set>

namespace mirel::tmpl {

namespace {

// Written as the printer name when the current printer is virtual, in place of a real printer's
// name.
constexpr char kVirtualPrinterMark[] = "\x01";
constexpr size_t kMaxPasswordBytes = 0xFFFF / 2; // two digits per byte in a word-counted field
// Day zero of the stored dates. For example, 1900-01-01 12:00 is stored as 2.5.
const QDate kDateBase(1899, 12, 30);

} // namespace

// Converts to local time first, so the stored value is a local wall-clock day count. Before the
// base, 1899-12-29 06:00 gives days -1 and fraction 0.25, so -1.25.
double toStoredDate(const QDateTime& dateTime) {
    const QDateTime local = dateTime.toLocalTime();
    const double days = static_cast<double>(kDateBase.daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the base date the fraction still counts forward within the day.
    return days >= 0 ? days + fraction : days - fraction;
}

std::optional<QDateTime> fromStoredDate(double value) {
    if (!std::isfinite(value) || std::fabs(value) > 2958466.0) // beyond 9999-12-31
        return std::nullopt;
    // Truncation toward zero keeps the day for negative values: -1.25 gives whole -1 and time
    // 06:00, which is the inverse of toStoredDate.
    const double whole = std::trunc(value);
    const double fraction = std::fabs(value - whole);
    auto msecs = static_cast<int>(std::llround(fraction * 86400000.0));
    // A fraction just below 1 can round to a full day, which QTime cannot hold, so it is capped at
    // the day's last millisecond.
    if (msecs >= 86400000)
        msecs = 86400000 - 1;
    return QDateTime(kDateBase.addDays(static_cast<qint64>(whole)), QTime::fromMSecsSinceStartOfDay(msecs));
}

double storedNow() { return toStoredDate(QDateTime::currentDateTime()); }

// Writes two uppercase hex digits per byte, high nibble first: "Ab" becomes "4162".
std::string encodePassword(std::string_view password) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(password.size() * 2);
    for (char c : password) {
        const auto b = static_cast<unsigned char>(c);
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Reads digit pairs in either letter case. An odd trailing digit is ignored, and an empty input
// gives an empty result.
std::string decodePassword(std::string_view digits) {
    const auto value = [](char c) {
        const int upper = std::toupper(static_cast<unsigned char>(c));
        return upper > '9' ? upper - 55 : upper - 48;
    };
    std::string out;
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        out += static_cast<char>((16 * value(digits[i]) + value(digits[i + 1])) & 0xFF);
    return out;
}

// Both dates take one reading of the clock, so a new report's creation and change times are equal.
TfrReport::TfrReport() {
    const double now = storedNow();
    CreateDate = now;
    LastChange = now;
}

void TfrReport::Clear() {
    Pages.Clear();
    Dictionary.Clear();
}

void TfrReport::ResetInformation(double now) {
    Comment.clear();
    ReportName.clear();
    Author.clear();
    VMajor.clear();
    VMinor.clear();
    VRelease.clear();
    VBuild.clear();
    Password.clear();
    GeneratorVersion = kGeneratorVersion;
    PasswordProtected = 0;
    CreateDate = now;
    LastChange = now;
}

// Collects every object name on every page, then returns the first of base1 to base10000 that is
// unused. With Memo1 and Memo2 taken, "Memo" gives "Memo3". If all 10000 are taken, it returns an
// empty name.
AnsiString TfrReport::GenerateName(std::string_view base) const {
    std::unordered_set<AnsiString> used;
    for (const auto& page : Pages)
        for (const auto& view : page->Objects)
            used.insert(view->Name);
    for (int i = 1; i <= 10000; ++i) {
        AnsiString name = AnsiString(base) + std::to_string(i);
        if (!used.count(name))
            return name;
    }
    return {};
}

TfrView* TfrReport::FindObject(std::string_view name) const {
    for (const auto& page : Pages)
        for (const auto& view : page->Objects)
            if (view->Name == name)
                return view.get();
    return nullptr;
}

void TfrReport::WriteReportData(RecordWriter& out) const {
    out.WriteBool16(PrintToDefault);
    out.WriteBool16(DoublePass);
    const PrinterLayer& layer = printers();
    // The printer name is stored converted by core::fromUnicode into the template's byte encoding.
    out.WriteCountedString(layer.CurrentIsVirtual() ? AnsiString(kVirtualPrinterMark)
                                                    : core::fromUnicode(layer.CurrentPrinter()));
    for (const auto& page : Pages) {
        // Each page record is preceded by the byte 0xFF.
        out.WriteByte(0xFF);
        page->WriteRecord(out);
    }
    for (size_t i = 0; i < Pages.Count(); ++i) {
        const TfrPage& page = Pages[i];
        // The page index is written in one byte, so objects may only sit on pages 0 to 255. Empty
        // pages beyond that are still allowed.
        if (!page.Objects.empty() && i > 0xFF)
            throw TemplateWriteError("a template holds objects on its first 256 pages only");
        for (const auto& view : page.Objects) {
            out.WriteByte(static_cast<std::uint8_t>(view->TypeCode()));
            // Add-in objects also carry their class name, since the type code alone does not
            // identify them.
            if (view->TypeCode() == gtAddIn)
                out.WriteCountedString(view->ClassName());
            out.WriteByte(static_cast<std::uint8_t>(i));
            // The object's length is not known until its record is written, so a placeholder is
            // reserved and then patched to the record's end.
            const size_t end = out.WritePlaceholder();
            view->WriteRecord(out);
            out.PatchEndOffset(end);
        }
    }
    // The byte 0xFE ends the object list, and the dictionary section follows it.
    out.WriteByte(0xFE);
    Dictionary.WriteSection(out);
}

void TfrReport::WriteInformation(RecordWriter& out) const {
    out.WriteBareString(Comment);
    out.WriteBareString(ReportName);
    out.WriteBareString(Author);
    out.WriteBareString(VMajor);
    out.WriteBareString(VMinor);
    out.WriteBareString(VRelease);
    out.WriteBareString(VBuild);
    // At most kMaxPasswordBytes bytes of the password are kept, so the encoded digits fit the
    // word-counted field.
    out.WriteBareString(encodePassword(std::string_view(Password).substr(0, kMaxPasswordBytes)));
    out.WriteByte(GeneratorVersion);
    out.WriteByte(PasswordProtected);
    out.WriteDouble(CreateDate);
    out.WriteDouble(LastChange);
}

void TfrReport::WriteExtension(RecordWriter& out) const {
    // Only a template that has something to keep there carries the block, so
    // the others stay as every reader knows them.
    QJsonArray sheets;
    for (size_t i = 0; i < Pages.Count(); ++i)
        if (const std::optional<StockSheet>& sheet = Pages[i].Sheet) {
            QJsonObject entry = stockSheetJson(*sheet);
            entry.insert(QStringLiteral("page"), static_cast<int>(i));
            sheets.append(entry);
        }
    if (sheets.isEmpty())
        return;
    const QByteArray json =
        QJsonDocument(QJsonObject{{QStringLiteral("sheets"), sheets}}).toJson(QJsonDocument::Compact);
    // The block consists of the mark, an int32 byte length and compact JSON of the form
    // {"sheets":[{...,"page":i}]}.
    out.WriteBytes(std::string_view(kExtensionMark, sizeof kExtensionMark - 1));
    out.WriteInt(static_cast<std::int32_t>(json.size()));
    out.WriteBytes(std::string_view(json.constData(), static_cast<size_t>(json.size())));
}

std::string TfrReport::SaveToBytes(double now) {
    RecordWriter out;
    out.WriteByte(kCurrentVersion);
    WriteReportData(out);
    out.WriteByte(0xFC);
    // These are set before WriteInformation, so the saved header records this save. This is why
    // saving changes the report.
    GeneratorVersion = kGeneratorVersion;
    LastChange = now;
    WriteInformation(out);
    WriteExtension(out);
    return out.TakeBytes();
}

void TfrReport::SaveToFile(const QString& path) { core::writeFileAtomically(path, SaveToBytes()); }

// This form starts with the description lines and an optional bitmap behind a flag byte, and has
// no version byte, information block or extension.
std::string TfrReport::SaveToTemplateBytes(const Lines& description, std::string_view bitmap) {
    RecordWriter out;
    out.WriteLineList(description);
    const size_t offset = out.WritePlaceholder();
    out.WriteByte(bitmap.empty() ? 0 : 1);
    out.WriteBytes(bitmap);
    out.PatchEndOffset(offset);
    WriteReportData(out);
    return out.TakeBytes();
}

std::string TfrReport::WriteReportForm(bool storeInForm) {
    RecordWriter out;
    out.WriteInt(kCurrentVersion);
    // Without storeInForm, only the version is written.
    if (storeInForm) {
        const std::string data = SaveToBytes();
        out.WriteInt(static_cast<std::int32_t>(data.size()));
        out.WriteBytes(data);
    }
    return out.TakeBytes();
}

} // namespace mirel::tmpl
