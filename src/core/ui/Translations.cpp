/*
 * Makes Chinese the default locale, then installs Qt's own base catalogue for that locale,
 * parented to the application; a failed load returns the path that was looked for.
 */
#include "core/ui/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace mirel::ui {

QString installChineseTranslations() {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Owned by the application, so it outlives every window.
    auto* catalogue = new QTranslator(QCoreApplication::instance());
    // A failed load deletes the translator, so no empty catalogue stays attached to the
    // application.
    if (!catalogue->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        delete catalogue;
        return folder + QStringLiteral("/qtbase_zh_CN.qm");
    }
    QCoreApplication::installTranslator(catalogue);
    return {};
}

} // namespace mirel::ui
