/*
 * Writes a report as one XML string by plain concatenation: a declaration, a Report element with
 * the report's attributes, a Page element per page and an Object element per object. XmlAttributes
 * gathers and renders each element's attributes, and each view adds its own through
 * WriteXmlAttributes. No text is converted here, and every line ends in CR LF.
 */
#include "template/TemplateXml.h"

namespace mirel::tmpl {

std::string templateXml(const TfrReport& report) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB18030\"?>\r\n<Report";
    XmlAttributes head;
    head.Add("Name", report.ReportName);
    head.Add("Author", report.Author);
    head.Add("Comment", report.Comment);
    // Flags are written as 1 or 0 and numbers in decimal through std::to_string; the Width and
    // Height attributes carry PaperWidth and PaperHeight.
    head.Add("PrintToDefault", report.PrintToDefault ? "1" : "0");
    head.Add("DoublePass", report.DoublePass ? "1" : "0");
    xml += head.Text() + ">\r\n";
    for (const auto& page : report.Pages) {
        XmlAttributes p;
        p.Add("Name", page->Name);
        p.Add("Size", std::to_string(page->Size));
        p.Add("Width", std::to_string(page->PaperWidth));
        p.Add("Height", std::to_string(page->PaperHeight));
        p.Add("Orientation", std::to_string(page->Orientation));
        p.Add("LeftMargin", std::to_string(page->LeftMargin));
        p.Add("TopMargin", std::to_string(page->TopMargin));
        p.Add("RightMargin", std::to_string(page->RightMargin));
        p.Add("BottomMargin", std::to_string(page->BottomMargin));
        p.Add("Columns", std::to_string(page->Columns));
        p.Add("ColumnGap", std::to_string(page->ColumnGap));
        xml += "  <Page" + p.Text() + ">\r\n";
        for (const auto& view : page->Objects) {
            XmlAttributes a;
            a.Add("Class", view->ClassName());
            view->WriteXmlAttributes(a);
            // Add-in objects and objects without text close at once. Every other object gets its
            // memo lines as escaped Line children, in order.
            if (view->TypeCode() == gtAddIn || view->Memo.empty()) {
                xml += "    <Object" + a.Text() + "/>\r\n";
                continue;
            }
            // Text lines of the engine's own objects, which their attributes leave out.
            xml += "    <Object" + a.Text() + ">\r\n";
            for (const AnsiString& line : view->Memo)
                xml += "      <Line>" + XmlAttributes::Escape(line) + "</Line>\r\n";
            xml += "    </Object>\r\n";
        }
        xml += "  </Page>\r\n";
    }
    xml += "</Report>\r\n";
    return xml;
}

} // namespace mirel::tmpl
