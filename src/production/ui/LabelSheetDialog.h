#pragma once
// The choice of a stock label sheet for the page setup: a search field by
// brand and part number over glabels' catalogue and the list of the sheets
// found. Without the catalogue the list stays empty and says so.

#include "production/LabelSheets.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace mirel::production {

class LabelSheetDialog : public QDialog {
    Q_OBJECT
public:
    // Reads the catalogue of `folder` (sheetFolder() by default).
    explicit LabelSheetDialog(QWidget* parent = nullptr, const QString& folder = sheetFolder());

    // The sheet chosen in the list, nothing when none is.
    std::optional<LabelSheet> Chosen() const;

    QLineEdit* SearchEdit;
    QTreeWidget* SheetList; // brand, part, description, paper, label size, columns x rows
    QLabel* StatusLabel;    // how many sheets are found, or that there is no catalogue
    QPushButton* OkButton;
    QPushButton* CancelButton;

private:
    void search();

    SheetCatalogue m_catalogue;
};

// The sheet in the page setup's words: "Avery L7160：3 × 7 张，63.99 × 38.1 mm，A4".
QString sheetCaption(const LabelSheet& sheet);

} // namespace mirel::production
