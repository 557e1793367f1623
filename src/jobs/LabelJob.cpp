/*
 * Free functions fill LabelData from defaults, from system.ini or from operator text, and answer
 * the engine's variable queries by each name's index in kLabelVariableNames. LabelJob ties the
 * template, the code-store adapter and the external adapter together: Print loads a template, then
 * PrintLoaded limits the code store to the quantity and prepares. Every prepare gets its setup
 * from Setup, which routes variable queries through AnswerVariable. SampleText evaluates an
 * expression on a one-record dataset that holds the longest code.
 */
#include "jobs/LabelJob.h"

#include "core/Encoding.h"
#include "core/Numbers.h"
#include "core/Text.h"
#include "jobs/IniFile.h"
#include "template/PreparedReport.h"
#include "template/TfrReport.h"

#include <vector>

namespace mirel::jobs {

using namespace engine;

namespace {

// Names and default texts are written as UTF-8 literals and compared in their code page form.
AnsiString cp(std::string_view utf8) { return core::fromUtf8(utf8); }

// Line breaks as the 2D-code field holds them: CR LF between lines.
AnsiString withCrLf(std::string_view text) {
    AnsiString out;
    // Every CR, LF or CR LF becomes one CR LF: "a\nb\r\nc\rd" gives "a\r\nb\r\nc\r\nd". The extra
    // 8 bytes leave room for a few added CRs.
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            // Skips the LF of a CR LF pair so that it is not doubled.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// One record of the code store, as the designer's sample of it.
class SampleRecord final : public TfrDataset {
public:
    // Yields exactly one row: SourceFirst starts it and the first SourceNext ends it.
    SampleRecord(AnsiString name, codes::CodeRecord record)
        : TfrDataset(std::move(name)), m_record(std::move(record)) {}

protected:
    void SourceFirst(std::int64_t) override { m_done = false; }
    void SourceNext() override { m_done = true; }
    bool SourceEof() const override { return m_done; }
    // Only these four fields exist; names match ignoring ASCII case.
    bool SourceHasField(std::string_view field) const override {
        for (const std::string_view name : {"ID", "NO", "key0", "key1"})
            if (core::sameIgnoringAsciiCase(field, name))
                return true;
        return false;
    }
    Value SourceField(std::string_view field) const override {
        if (core::sameIgnoringAsciiCase(field, "ID"))
            return Value::integer(m_record.id);
        if (core::sameIgnoringAsciiCase(field, "NO"))
            return Value::string(m_record.no);
        if (core::sameIgnoringAsciiCase(field, "key0"))
            return Value::string(m_record.key0);
        // Any name not matched above gets key1.
        return Value::string(m_record.key1);
    }

private:
    codes::CodeRecord m_record;
    bool m_done = false;
};

} // namespace

LabelData initialLabelData() {
    LabelData fields;
    fields.prefix = "BJ";
    fields.serial = "0000000000";
    fields.suffix = "**";
    fields.data1 = cp("含量：120g");
    fields.data2 = cp("价格：3.5元");
    // The 2D-code text starts as one empty line.
    fields.code2d = "\r\n";
    fields.quantity = 100;
    return fields;
}

void applySystemIni(LabelData& fields, std::string_view iniBytes) {
    // The file is turned into code page text before it is parsed; IniFile then matches names in
    // Unicode.
    const IniFile ini(core::textFileToAnsi(iniBytes));
    // A present key replaces the field even when it is empty ("kz01=" gives an empty text); only a
    // missing key falls back.
    const auto read = [&](const char* key, const AnsiString& fallback) {
        const std::optional<QString> value = ini.value(QStringLiteral("kz"), QString::fromLatin1(key));
        return value ? core::fromUnicode(*value) : fallback;
    };
    fields.data1 = read("kz01", cp("含量：120g"));
    fields.data2 = read("kz02", cp("价格：3.50元"));
    // The template path becomes Unicode; the other fields stay in code page bytes.
    fields.templatePath = core::toUnicode(read("cxButtonEdit1", {}));
    fields.prefix = read("cxTextEdit2", {});
    fields.serial = read("cxTextEdit5", {});
    fields.suffix = read("cxTextEdit3", {});
}

bool setLabelVariable(LabelData& fields, const AnsiString& name, const AnsiString& text) {
    // Names are compared byte for byte in code page form, and "no" matches none of them. If
    // parseDecimal throws, quantity and the other fields are left as they were.
    if (name == cp("条形码编号"))
        fields.serial = text;
    else if (name == cp("编头"))
        fields.prefix = text;
    else if (name == cp("编尾"))
        fields.suffix = text;
    else if (name == cp("数量"))
        fields.quantity = core::parseDecimal(text);
    else if (name == cp("数据扩充1"))
        fields.data1 = text;
    else if (name == cp("数据扩充2"))
        fields.data2 = text;
    else if (name == cp("二维码"))
        fields.code2d = withCrLf(text);
    else
        return false;
    return true;
}

int labelVariableIndex(const AnsiString& name) {
    // The names in code page bytes, made once.
    static const std::vector<AnsiString> kNames = [] {
        std::vector<AnsiString> names;
        for (const std::string_view utf8 : kLabelVariableNames)
            names.push_back(cp(utf8));
        return names;
    }();
    for (size_t i = 0; i < kNames.size(); ++i)
        if (name == kNames[i])
            return static_cast<int>(i);
    return -1;
}

void answerLabelVariable(const AnsiString& name, std::optional<Value>& value, const LabelData& fields,
                         const TfrDataset& codeStore, const SqlTableDataset& external) {
    // The record counter is looked at only when "no" is asked.
    if (name == "no")
        value = Value::integer(external.IsOpen() ? external.RecNo() : codeStore.RecNo());
    else
        answerLabelVariable(name, value, fields, 0);
}

void answerLabelVariable(const AnsiString& name, std::optional<Value>& value, const LabelData& fields,
                         std::int64_t recordNo) {
    // A name outside the list gives -1 and leaves value as it came in.
    switch (labelVariableIndex(name)) {
    case 0: value = Value::integer(recordNo); break;
    case 1: value = Value::string(fields.serial); break;
    case 2: value = Value::string(fields.prefix); break;
    case 3: value = Value::string(fields.suffix); break;
    // The quantity is answered unrounded, as a real.
    case 4: value = Value::real(fields.quantity); break;
    case 5: value = Value::string(fields.data1); break;
    case 6: value = Value::string(fields.data2); break;
    case 7: value = Value::string(fields.code2d); break;
    default: break;
    }
}

LabelJob::LabelJob() {
    // Field aliases kept by the dictionary pruning are those that name an adapter.
    Report.DatasetExists = [](const AnsiString& name) {
        // Drops everything up to the last dot, so "x.y" is checked as "y", and compares the rest
        // with both adapter names ignoring case.
        const size_t dot = name.rfind('.');
        const std::string_view bare = std::string_view(name).substr(dot == AnsiString::npos ? 0 : dot + 1);
        return sameNameIgnoringCase(bare, kCodeStoreAdapterName) || sameNameIgnoringCase(bare, kExternalAdapterName);
    };
}

PrepareResult LabelJob::Print(const QString& templatePath, tmpl::TemplateHost& host, tmpl::TfrPreparedPages& pages,
                              const PrepareProgress& progress) {
    // The load result is not checked: when the path names no file, the template already held is
    // printed.
    LoadTemplate(templatePath, host);
    return PrintLoaded(pages, progress);
}

bool LabelJob::LoadTemplate(const QString& templatePath, tmpl::TemplateHost& host, tmpl::LoadResult* load) {
    tmpl::LoadResult result;
    const bool found = Report.LoadFromFile(templatePath, host, &result);
    // The caller gets the details only if it passes a place for them.
    if (load)
        *load = result;
    return found;
}

void LabelJob::LimitToQuantity() {
    // Any prepare that comes later keeps this range end and title until they are set again.
    CodeStoreAdapter.SetRangeEnd(TfrRangeEnd::reCount);
    CodeStoreAdapter.SetRangeEndCount(core::roundHalfEven(Fields.quantity));
    Title = kPrintTitle;
}

PrepareResult LabelJob::PrintLoaded(PageSink& out, const PrepareProgress& progress, const LabelCells& cells) {
    LimitToQuantity();
    // Passes the caller's cells, which the other prepares leave at their defaults.
    return prepareReport(Report, Setup(progress, cells), out);
}

PrepareResult LabelJob::PrintLoaded(tmpl::TfrPreparedPages& pages, const PrepareProgress& progress) {
    LimitToQuantity();
    return Prepare(pages, progress);
}

PrepareSetup LabelJob::Setup(const PrepareProgress& progress, const LabelCells& cells) {
    PrepareSetup setup;
    // Captures this, so the job must outlive the prepare. RequireRecords is read at the moment the
    // setup is built.
    setup.onGetValue = [this](const AnsiString& name, std::optional<Value>& value) { AnswerVariable(name, value); };
    setup.datasets = {&CodeStoreAdapter, &ExternalAdapter};
    setup.reportDataset = &CodeStoreAdapter;
    setup.progress = progress;
    setup.cells = cells;
    setup.requireRecords = RequireRecords;
    return setup;
}

PrepareResult LabelJob::Prepare(PageSink& out, const PrepareProgress& progress) {
    // Does not limit the code store, so the range end of an earlier print, if any, still applies.
    return prepareReport(Report, Setup(progress), out);
}

PrepareResult LabelJob::Prepare(tmpl::TfrPreparedPages& pages, const PrepareProgress& progress) {
    return prepareReport(Report, Setup(progress), pages);
}

std::optional<AnsiString> LabelJob::SampleText(const AnsiString& expression) {
    try {
        const codes::CodeStore* store = CodeStoreAdapter.Store();
        // A missing store, a closed store or one with no longest code all give nullopt.
        std::optional<codes::CodeRecord> longest = store && store->isOpen() ? store->longestCode() : std::nullopt;
        if (!longest)
            return std::nullopt;
        // Takes the code store adapter's name, so expressions that name that dataset find the
        // sample.
        SampleRecord sample(CodeStoreAdapter.Name(), std::move(*longest));
        sample.First();
        std::vector<TfrDataset*> datasets{&sample};
        if (ExternalAdapter.IsOpen()) {
            // The external table is rewound to its first record.
            ExternalAdapter.First();
            datasets.push_back(&ExternalAdapter);
        }
        ReportNames names(
            Report, [this](const AnsiString& name, std::optional<Value>& value) { AnswerVariable(name, value); },
            datasets, tmpl::storedNow());
        // The sample stands as the first line of its band, with the band dataset set to it.
        names.position.bandDataset = &sample;
        names.position.line = 1;
        names.position.lineThrough = 1;
        return evaluateLine(expression, names);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace mirel::jobs
