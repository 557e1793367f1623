#pragma once
// TfrPgoptForm: the designer's page setup. Paper from the paper table or a
// custom size in millimetres, orientation, the four margins and the page
// columns with their gap (millimetres on screen, page units in the template).
// The paper goes through the printer layer on OK, so the page holds what the
// current printer provides. A stock label sheet chosen from glabels' catalogue
// sets the paper, margins and the master data band's columns and height on
// OK; the printer calibration dialog opens from here too.

#include "designer/DesignerDialogs.h"
#include "production/LabelSheets.h"
#include "template/PreparedReport.h"

#include <QDialog>
#include <optional>

class QComboBox;
class QLabel;
class QDoubleSpinBox;
class QRadioButton;
class QSpinBox;
class QPushButton;

namespace mirel::designer {

class TfrPgoptForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrPgoptForm(QWidget* parent = nullptr);

    void Load(const tmpl::TfrPage& page);
    void Store(tmpl::TfrPage& page) const;

    QComboBox* PaperBox;       // the paper table in its order; the last entry is the custom size
    QDoubleSpinBox* WidthEdit; // mm, as the page lies
    QDoubleSpinBox* HeightEdit;
    QRadioButton* PortraitButton;
    QRadioButton* LandscapeButton;
    QDoubleSpinBox* LeftMarginEdit; // mm
    QDoubleSpinBox* TopMarginEdit;
    QDoubleSpinBox* RightMarginEdit;
    QDoubleSpinBox* BottomMarginEdit;
    QSpinBox* ColumnsEdit;
    QDoubleSpinBox* ColumnGapEdit;  // mm
    QLabel* SheetLabel;             // the chosen stock sheet, or none
    QPushButton* SheetButton;       // opens the catalogue
    QPushButton* ClearSheetButton;  // the page keeps no sheet
    QPushButton* CalibrationButton; // opens the printer calibration
    QPushButton* OkButton;
    QPushButton* CancelButton;

    // Takes a stock sheet as if chosen from the catalogue: the fields show its
    // paper and margins, Store lays it onto the page.
    void ChooseSheet(const production::LabelSheet& sheet);
    const std::optional<production::LabelSheet>& ChosenSheet() const { return m_sheet; }

private:
    void paperChanged();
    void orientationChanged();
    bool marginsFit();
    void chooseSheet();
    void calibrate();

    void showSheet(const tmpl::StockSheet& sheet, double worstMm);

    std::optional<production::LabelSheet> m_sheet; // chosen in this dialog
    bool m_sheetCleared = false;                   // the page's sheet dropped
    tmpl::TfrPreparedPage m_calibrationPage;
};

} // namespace mirel::designer
