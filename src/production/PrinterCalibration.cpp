/*
 * Keeps one page calibration per printer, offsets in mm and scale factors, in a JSON file of the
 * home folder. Every value is checked against fixed bounds. CalibrationStore::all reads and checks
 * the whole file, and both of and store go through it, so each call reads the file again. store
 * writes the whole file anew and leaves out identity calibrations. calibrationJson puts one
 * printer's values on a line, and calibrationPage builds a page with every label cell numbered and
 * calibration marks on.
 */
#include "production/PrinterCalibration.h"

#include "core/Files.h"
#include "core/HomeFolder.h"
#include "production/SheetLayout.h"
#include "template/TfrPages.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace mirel::production {

namespace {

// toStdString gives UTF-8, so callers get the message as UTF-8 through what().
[[noreturn]] void fail(const QString& message) { throw CalibrationError(message.toStdString()); }

QJsonObject toJson(const tmpl::PageCalibration& c) {
    return QJsonObject{{QStringLiteral("offset_x"), c.offsetX},
                       {QStringLiteral("offset_y"), c.offsetY},
                       {QStringLiteral("scale_x"), c.scaleX},
                       {QStringLiteral("scale_y"), c.scaleY}};
}

} // namespace

// Returns the first problem in the order offset x, offset y, scale x, scale y, or an empty string
// when all are in range. Both bounds are inclusive.
QString calibrationProblem(const tmpl::PageCalibration& c) {
    const auto offset = [](const char* axis, double mm) {
        return std::isfinite(mm) && std::abs(mm) <= kMostCalibrationOffset
                   ? QString()
                   : QStringLiteral("offset %1 %2 mm is not from -%3 to %3")
                         .arg(QLatin1String(axis))
                         .arg(mm)
                         .arg(kMostCalibrationOffset);
    };
    const auto scale = [](const char* axis, double factor) {
        return std::isfinite(factor) && factor >= kLeastCalibrationScale && factor <= kMostCalibrationScale
                   ? QString()
                   : QStringLiteral("scale %1 %2 is not from %3 to %4")
                         .arg(QLatin1String(axis))
                         .arg(factor)
                         .arg(kLeastCalibrationScale)
                         .arg(kMostCalibrationScale);
    };
    for (const QString& problem :
         {offset("x", c.offsetX), offset("y", c.offsetY), scale("x", c.scaleX), scale("y", c.scaleY)})
        if (!problem.isEmpty())
            return problem;
    return {};
}

QString CalibrationStore::defaultPath() { return core::homePath(QStringLiteral("calibration.json")); }

// A missing file gives an empty map. An unreadable file, non-object JSON, a non-object entry, a
// non-number value or an out-of-range value throws for the whole file, so one bad printer blocks
// them all.
std::map<QString, tmpl::PageCalibration> CalibrationStore::all() const {
    std::map<QString, tmpl::PageCalibration> result;
    if (!QFileInfo::exists(m_path))
        return result;
    std::string bytes;
    try {
        bytes = core::readFileBytes(m_path);
    } catch (const core::FileError& e) {
        fail(QString::fromUtf8(e.what()));
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &error);
    if (!document.isObject())
        fail(QStringLiteral("%1 is no calibration file (%2)").arg(m_path, error.errorString()));
    const QJsonObject printers = document.object();
    for (auto it = printers.begin(); it != printers.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const auto number = [&](const char* key, double fallback) {
            const QJsonValue value = entry.value(QLatin1String(key));
            if (value.isUndefined())
                return fallback;
            if (!value.isDouble())
                fail(QStringLiteral("%1: printer %2: %3 is not a number").arg(m_path, it.key(), QLatin1String(key)));
            return value.toDouble();
        };
        if (!it.value().isObject())
            fail(QStringLiteral("%1: printer %2 has no calibration object").arg(m_path, it.key()));
        // A missing key takes the neutral value: offset 0, scale 1.
        const tmpl::PageCalibration c{number("offset_x", 0), number("offset_y", 0), number("scale_x", 1),
                                      number("scale_y", 1)};
        // A value out of bounds was not written by mirel: printing with it
        // would put the labels anywhere.
        if (const QString problem = calibrationProblem(c); !problem.isEmpty())
            fail(QStringLiteral("%1: printer %2: %3").arg(m_path, it.key(), problem));
        result[it.key()] = c;
    }
    return result;
}

// An unknown printer gets a default-constructed calibration.
tmpl::PageCalibration CalibrationStore::of(const QString& printer) const {
    const auto printers = all();
    const auto found = printers.find(printer);
    return found == printers.end() ? tmpl::PageCalibration{} : found->second;
}

void CalibrationStore::store(const QString& printer, const tmpl::PageCalibration& calibration) {
    // The check comes before the read, and a damaged existing file makes all() throw, so store
    // never writes over a file it could not read.
    if (const QString problem = calibrationProblem(calibration); !problem.isEmpty())
        fail(problem);
    std::map<QString, tmpl::PageCalibration> printers = all();
    // An identity calibration removes the printer's entry, so the file holds only printers that
    // need a correction.
    if (calibration.IsIdentity())
        printers.erase(printer);
    else
        printers[printer] = calibration;
    QJsonObject document;
    for (const auto& [name, c] : printers)
        document.insert(name, toJson(c));
    try {
        core::writeFileAtomically(m_path, QJsonDocument(document).toJson(QJsonDocument::Indented).toStdString());
    } catch (const core::FileError& e) {
        fail(QString::fromUtf8(e.what()));
    }
}

QString calibrationJson(const QString& printer, const tmpl::PageCalibration& c) {
    QJsonObject object = toJson(c);
    // Printer first: QJsonObject sorts its keys, so the line is put together here.
    const QByteArray values = QJsonDocument(object).toJson(QJsonDocument::Compact);
    const QByteArray name =
        QJsonDocument(QJsonObject{{QStringLiteral("printer"), printer}}).toJson(QJsonDocument::Compact);
    // name is {"printer":"P1"} without its closing brace, and values is {"offset_x":0.5,...}
    // without its opening one. Joined with a comma they give {"printer":"P1","offset_x":0.5,...}.
    // Compact output has no trailing newline, so chopped(1) removes exactly the brace.
    return QString::fromUtf8(name.chopped(1) + ',' + values.mid(1));
}

tmpl::TfrPreparedPage calibrationPage(const tmpl::TfrPage& page) {
    tmpl::TfrPreparedPage prepared;
    prepared.Size = static_cast<std::uint16_t>(page.Size);
    prepared.PaperWidth = page.PaperWidth;
    prepared.PaperHeight = page.PaperHeight;
    prepared.Orientation = page.Orientation;
    prepared.PaperBin = page.PaperBin;
    std::int64_t number = 0;
    // Labels are numbered from 1 in the order labelCells returns the cells.
    for (const QRect& cell : labelCells(page))
        prepared.Labels.push_back({cell, ++number});
    prepared.CalibrationMarks = true;
    return prepared;
}

} // namespace mirel::production
