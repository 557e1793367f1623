#pragma once
// What the program does once before its main window: the add-in objects
// registered with the report engine, the printer layer ready, the home folder
// laid out.

#include <QString>

namespace mirel::app {

// Registers the barcode and PDF417 objects as add-ins (with their tool-button
// pictures and hints) and installs the printer layer over the machine's
// printers, the virtual printer "虚拟打印机" being current when there is none.
// Needs a QGuiApplication; calling it again changes nothing.
void startEngine();

// Lays out the home folder at start: the folders 模板 and db, and the default
// templates of the `shippedTemplates` folders copied into home's 模板, each
// only when home has no file of that name (an operator's edited template is
// never replaced; a name shipped in several folders comes from the first). A
// shipped folder that is home's own 模板, or that does not exist, is skipped.
// The code store is made empty by the main window when it first opens it.
// Returns the names of the templates copied.
QStringList prepareHomeFolder(const QString& home, const QStringList& shippedTemplates);

// The 模板 folders of core::dataFolders(): beside the executable, in the
// installed prefix, in the XDG data folders.
QStringList shippedTemplateFolders();

} // namespace mirel::app
