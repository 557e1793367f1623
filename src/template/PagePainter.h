#pragma once
// Painting a prepared page: the one path by which the preview, the printer, PDF
// and PNG output put a page of labels on a device.
//
// Object positions on a prepared page are page units (18 per 5 mm) from the
// paper's top-left corner. The painter's device coordinates are pixels at the
// resolution given (a printer's dots, an image's pixels, a PDF writer's units),
// with the paper's top-left corner at `origin`.

#include "template/PreparedReport.h"
#include "template/TfrView.h"

#include <QPointF>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <span>
#include <string>
#include <vector>

class QPainter;
class QPainterPath;

namespace mirel::tmpl {

// An object that did not come out as it should: it threw while painting, or
// told the paint context what it could not draw.
struct PaintFailure {
    int page = 0;   // the page's index from 0 (set by the output that paints many pages)
    int object = 0; // the object's index in the page stream, from 0
    QString name;   // the object's name
    QString className;
    QRect frame; // page units: where on the page it stands, which tells the label
    QString message;
    bool wouldNotScan = false; // a symbol the print job's check found would not scan (left blank)
};

// A printer's correction of where it puts a page: everything stretched by
// scaleX/scaleY from the paper's top-left corner, then moved by offsetX/offsetY
// millimetres (right and down). A printer that prints 1.5 mm too far left is
// corrected by an offset of +1.5; one that prints 1 % short by a scale of 1.01.
struct PageCalibration {
    double offsetX = 0; // mm
    double offsetY = 0;
    double scaleX = 1;
    double scaleY = 1;

    bool IsIdentity() const { return offsetX == 0 && offsetY == 0 && scaleX == 1 && scaleY == 1; }
    friend bool operator==(const PageCalibration&, const PageCalibration&) = default;
};

struct PageDevice {
    double dpiX = 300; // device pixels per inch
    double dpiY = 300;
    QPointF origin;              // where the paper's top-left corner lies, device pixels
    double outputDpi = 0;        // the resolution the page prints at (PaintContext::dotsPerInch); 0 unknown
    bool plainPdf = false;       // a PDF without a resolution (PaintContext::plainPdf)
    PageCalibration calibration; // the printer's correction, applied to everything painted
};

// A label's outline and its holes as a path over `box`, the label's
// bounding box on the device.
QPainterPath labelOutline(const LabelShape& shape, const QRectF& box);

// The paper of a page in device pixels at a resolution (its width and height
// are as the page lies, landscape included).
QSizeF pagePixelSize(const TfrPreparedPage& page, double dpiX, double dpiY);

// The paint context of a prepared page on a device.
PaintContext preparedPaintContext(const PageDevice& device);

// Paints objects read from a page stream, in order, each with the painter's
// state kept around it. Text objects with AutoWidth take the width of their
// text first. An object that throws is left out and reported with the
// exception's message; painting goes on with the next. Failures are appended
// to `failures` when it is given.
// Objects whose index is in `blanked` are left out. The objects of a label
// of `labels` are painted moved by its shift (see LabelCell), in whole dots
// where the output's resolution is known.
void paintObjects(QPainter& painter, ViewList& objects, const PaintContext& context,
                  std::vector<PaintFailure>* failures = nullptr, std::span<const int> blanked = {},
                  std::span<const LabelCell> labels = {});

// The paint context of the objects of `label`: moved by its shift, in whole
// dots of the output where its resolution is known.
PaintContext labelContext(const PaintContext& context, const LabelCell& label);

// The objects of a page stream, and why reading stopped before its end
// (empty when it did not): a stream that ends in an object that cannot be
// created or read holds what came before it.
struct PreparedObjects {
    ViewList views;
    std::string problem;
};
PreparedObjects readPreparedObjects(const TfrPreparedPage& page);

// Whether painting the page may put a colour that is not a grey on it: the
// background, frame, text, shadow or check mark colour of one of its objects
// that is not blanked, or a picture with a pixel of colour. The outlines and
// calibration marks are black. False is a promise: such a page is painted in
// grey alone.
bool mayPaintColour(const TfrPreparedPage& page, const PreparedObjects& objects);

// Paints the page's objects (see paintObjects), leaving out the page's Blanked
// objects, and reports the object that stopped the reading.
void paintPreparedPage(QPainter& painter, const TfrPreparedPage& page, PreparedObjects& objects,
                       const PageDevice& device, std::vector<PaintFailure>* failures = nullptr);

// Reads the page stream once and paints it, as above.
void paintPreparedPage(QPainter& painter, const TfrPreparedPage& page, const PageDevice& device,
                       std::vector<PaintFailure>* failures = nullptr);

} // namespace mirel::tmpl
