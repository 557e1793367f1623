/*
 * Reads and writes the data dictionary's three name-value lists. ReadSection accepts two layouts:
 * one opened by a marker word followed by three counted lists, and an older one without the
 * marker, whose records ReadOldLayout turns into variable values. After either layout, the
 * leading-space convention of the variable names is normalised. The byte and file entry points
 * wrap ReadSection and WriteSection with a single leading version byte.
 */
#include "template/TfrDataDictionary.h"

#include "core/Files.h"

#include <QFileInfo>
#include <algorithm>
#include <map>

namespace mirel::tmpl {

// Indexed by the old layout's kind-2 records. Slot 1 is empty because such a record takes its
// value from its own second string.
const std::array<const char*, 18> kSystemVariableNames = {
    "PAGE#",   "",         "DATE",       "TIME",          "LINE#",      "LINETHROUGH#",
    "COLUMN#", "CURRENT#", "TOTALPAGES", "REPORTCOMMENT", "REPORTNAME", "REPORTAUTOR",
    "VMAJOR",  "VMINOR",   "VRELEASE",   "VBUILD",        "REPORTDATE", "REPORTLASTCHANGE",
};

namespace {

constexpr std::uint16_t kMarker = 0xFFFE;
constexpr std::uint16_t kOlderMarker = 0xFFFF;

void readList(RecordReader& in, DictionaryList& list) {
    list.clear();
    const std::int32_t n = in.ReadInt();
    // A count the bytes cannot hold stops at the end of the data.
    for (std::int32_t i = 0; i < n && !in.AtEnd(); ++i) {
        DictionaryEntry entry;
        entry.name = in.ReadCountedString();
        entry.value = in.ReadCountedString();
        list.push_back(std::move(entry));
    }
}

void writeList(RecordWriter& out, const DictionaryList& list) {
    out.WriteInt(static_cast<std::int32_t>(list.size()));
    for (const DictionaryEntry& entry : list) {
        out.WriteCountedString(entry.name);
        out.WriteCountedString(entry.value);
    }
}

// A length byte followed by that many bytes, so such a string holds at most 255 bytes.
AnsiString shortString(RecordReader& in) { return in.ReadBytes(in.ReadByte()); }

// Categories are marked by a leading space. A list whose first name has none
// was stored the other way round: every name's mark is turned over.
void flipConvention(DictionaryList& variables) {
    // For example, ["Cat", " v1"] becomes [" Cat", "v1"]. An empty list, or an empty first name,
    // leaves every name as it is.
    if (variables.empty() || variables.front().name.empty() || variables.front().name[0] == ' ')
        return;
    for (DictionaryEntry& entry : variables) {
        if (!entry.name.empty() && entry.name[0] == ' ')
            entry.name.erase(0, 1);
        else
            entry.name.insert(0, 1, ' ');
    }
}

} // namespace

void TfrDataDictionary::Clear() {
    Variables.clear();
    FieldAliases.clear();
    BandDataSources.clear();
}

void TfrDataDictionary::ReadOldLayout(RecordReader& in) {
    std::map<AnsiString, AnsiString> remembered;
    const std::int32_t n = in.ReadInt();
    for (std::int32_t i = 0; i < n && !in.AtEnd(); ++i) {
        const std::uint8_t kind = in.ReadByte();
        const std::int32_t index = in.ReadInt();
        const AnsiString s1 = shortString(in);
        const AnsiString s2 = shortString(in);
        const AnsiString s3 = shortString(in);
        // Kind 1 gives s1, a dot and s2 in double quotes, so Orders and Total give Orders."Total".
        // Other kinds and out-of-range indexes leave the value empty, and a repeated s3 keeps the
        // later record's value.
        AnsiString value;
        if (kind == 1)
            value = s1 + ".\"" + s2 + '"';
        else if (kind == 2 && index == 1)
            value = s2;
        else if (kind == 2 && index >= 0 && index < static_cast<std::int32_t>(kSystemVariableNames.size()))
            value = kSystemVariableNames[static_cast<size_t>(index)];
        remembered[" " + s3] = std::move(value);
    }
    for (AnsiString& line : in.ReadVersionedList()) {
        DictionaryEntry entry;
        // Only empty names and names with a leading space are looked up; any other line becomes a
        // variable with no value.
        if (line.empty() || line[0] == ' ') {
            const auto it = remembered.find(line);
            if (it != remembered.end())
                entry.value = it->second;
        }
        entry.name = std::move(line);
        Variables.push_back(std::move(entry));
    }
}

void TfrDataDictionary::ReadSection(RecordReader& in, const std::function<bool(const AnsiString&)>& datasetExists) {
    Clear();
    const size_t start = in.Position();
    const std::uint16_t marker = in.ReadWord();
    if (marker == kMarker || marker == kOlderMarker) {
        readList(in, Variables);
        readList(in, FieldAliases);
        readList(in, BandDataSources);
    } else {
        // Rewinding lets the older layout read the word just taken as part of its own record
        // count.
        in.Seek(start);
        ReadOldLayout(in);
    }
    flipConvention(Variables);
    // Only the older marker prunes. Field aliases with an empty value are dropped unless
    // datasetExists is set and knows the name, and band data sources with an empty value are
    // dropped.
    if (marker == kOlderMarker) {
        std::erase_if(FieldAliases, [&](const DictionaryEntry& e) {
            return e.value.empty() && !(datasetExists && datasetExists(e.name));
        });
        std::erase_if(BandDataSources, [](const DictionaryEntry& e) { return e.value.empty(); });
    }
}

void TfrDataDictionary::WriteSection(RecordWriter& out) const {
    // The current marker is always written, so a saved dictionary is never pruned when it is read
    // back.
    out.WriteWord(kMarker);
    writeList(out, Variables);
    writeList(out, FieldAliases);
    writeList(out, BandDataSources);
}

void TfrDataDictionary::LoadFromBytes(std::string_view bytes,
                                      const std::function<bool(const AnsiString&)>& datasetExists) {
    RecordReader in(bytes);
    in.ReadByte();
    ReadSection(in, datasetExists);
}

std::string TfrDataDictionary::SaveToBytes() const {
    RecordWriter out;
    out.WriteByte(kCurrentVersion);
    WriteSection(out);
    return out.TakeBytes();
}

bool TfrDataDictionary::LoadFromFile(const QString& path, const std::function<bool(const AnsiString&)>& datasetExists) {
    if (!QFileInfo::exists(path))
        return false;
    try {
        LoadFromBytes(core::readFileBytes(path), datasetExists);
    } catch (const core::FileError&) {
        return false;
    }
    return true;
}

void TfrDataDictionary::SaveToFile(const QString& path) const { core::writeFileAtomically(path, SaveToBytes()); }

} // namespace mirel::tmpl
