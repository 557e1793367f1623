#pragma once
// A printer's calibration in the window: the printer, its offset (mm) and scale
// as stored in the home folder's calibration.json, saved from here, and the
// calibration page of the template's paper printed with the values shown.

#include "template/PagePainter.h"
#include "template/PreparedReport.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QPushButton;

namespace mirel::production {

// Prints a page on a printer with a calibration: the CUPS job, or empty with
// the reason in the last argument (output::printPage).
using CalibrationPagePrinter = std::function<QString(const QString& printer, const tmpl::TfrPreparedPage& page,
                                                     const tmpl::PageCalibration& calibration, QString& error)>;

class CalibrationDialog : public QDialog {
    Q_OBJECT
public:
    // `page`: the calibration page, printed by `print` (see calibrationPage);
    // `printer`: the printer shown first, when it is installed.
    CalibrationDialog(tmpl::TfrPreparedPage page, CalibrationPagePrinter print, const QString& printer = QString(),
                      QWidget* parent = nullptr);

    QComboBox* PrinterBox;
    QDoubleSpinBox* OffsetXEdit; // mm, right
    QDoubleSpinBox* OffsetYEdit; // mm, down
    QDoubleSpinBox* ScaleXEdit;
    QDoubleSpinBox* ScaleYEdit;
    QPushButton* SaveButton;
    QPushButton* PageButton;
    QPushButton* CloseButton;

private:
    void printerChanged();
    bool save();
    void printPage();

    tmpl::TfrPreparedPage m_page;
    CalibrationPagePrinter m_print;
};

} // namespace mirel::production
