#pragma once
// The page view in a scroll area, with rulers in millimetres along the top
// and the left that follow the paper as it scrolls.

#include <QWidget>

class QScrollArea;

namespace mirel::designer {

class DesignerPageView;
class DesignerRuler;

class DesignerWorkspace : public QWidget {
    Q_OBJECT
public:
    explicit DesignerWorkspace(QWidget* parent = nullptr);
    DesignerPageView* View() const { return m_view; }
    QScrollArea* Scroller() const { return m_scroll; }

private:
    void UpdateRulers();

    DesignerPageView* m_view;
    QScrollArea* m_scroll;
    DesignerRuler* m_top;
    DesignerRuler* m_left;
};

} // namespace mirel::designer
