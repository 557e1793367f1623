/*
 * Prepares the program once before the main window appears. startEngine registers the barcode,
 * PDF417 and matrix add-ins and editors and installs the printer layer inside a function-local
 * static initialiser, so only the first call does this work. prepareHomeFolder creates 模板 and db
 * under the home folder and copies shipped templates into home's 模板. Its folder list normally
 * comes from shippedTemplateFolders, which appends 模板 to each of core::dataFolders().
 */
#include "app/StartUp.h"

#include "barcode/TfrBarCodeView.h"
#include "barcode/ui/TfrBarCodeForm.h"
#include "core/HomeFolder.h"
#include "matrix/TfrMatrixCodeView.h"
#include "matrix/ui/TfrMatrixCodeForm.h"
#include "output/Printers.h"
#include "pdf417/Tfr2BarCodePDFView.h"
#include "pdf417/ui/Tfr2BarCodePDFForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace mirel::app {

void startEngine() {
    // The language runs this lambda once, at the first call, and later calls only read the flag.
    // If a registration throws, the static stays uninitialised, so the next call runs the whole
    // lambda again.
    static const bool started = [] {
        barcode::registerBarcodeObjects();
        pdf417::registerPdf417Objects();
        matrix::registerMatrixObjects();
        barcode::registerBarcodeEditor();
        pdf417::registerPdf417Editor();
        matrix::registerMatrixEditor();
        output::installSystemPrinters();
        return true;
    }();
    (void)started;
}

QStringList prepareHomeFolder(const QString& home, const QStringList& shippedTemplates) {
    QDir folder(home);
    folder.mkpath(QStringLiteral("模板"));
    folder.mkpath(QStringLiteral("db"));
    const QString target = folder.filePath(QStringLiteral("模板"));
    QStringList copied;
    for (const QString& shippedFolder : shippedTemplates) {
        const QDir shipped(shippedFolder);
        // QFileInfo equality compares the two paths, so home's own 模板 in the list is never copied
        // onto itself.
        if (!shipped.exists() || QFileInfo(shipped.absolutePath()) == QFileInfo(target))
            continue;
        // Only plain files are copied, in name order. When a name appears in several shipped
        // folders, the first folder wins, because later folders find the destination already
        // there.
        for (const QFileInfo& file : shipped.entryInfoList(QDir::Files, QDir::Name)) {
            const QString destination = QDir(target).filePath(file.fileName());
            if (QFileInfo::exists(destination))
                continue;
            // A copy cut short would sit there as the operator's template: copy
            // under a temporary name, then rename.
            const QString partial = destination + QStringLiteral(".part");
            // QFile::copy does not write over an existing file, so a .part left by an earlier
            // interrupted run is removed first.
            QFile::remove(partial);
            // A template shipped read-only (a system-wide install) is the
            // operator's to edit once copied.
            if (QFile::copy(file.absoluteFilePath(), partial) &&
                QFile::setPermissions(partial, QFile::permissions(partial) | QFile::WriteOwner | QFile::ReadOwner) &&
                QFile::rename(partial, destination))
                copied << file.fileName();
            else
                QFile::remove(partial);
        }
    }
    // A template that already existed, or whose copy, permission change or rename failed, is left
    // out of this list.
    return copied;
}

QStringList shippedTemplateFolders() {
    QStringList folders;
    for (const QString& data : core::dataFolders())
        folders << data + QStringLiteral("/模板");
    return folders;
}

} // namespace mirel::app
