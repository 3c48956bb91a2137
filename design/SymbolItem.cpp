#include "design/SymbolItem.h"

#include <fstream>
#include <map>
#include <sstream>

#include <QPainter>
#include <QSvgRenderer>

#include "core/AppResources.h"
#include "design/Symbols.h"

namespace ql {

namespace {

// The icon files' text, read once each.
const std::string* iconText(std::string_view file) {
    static std::map<std::string, std::string, std::less<>> texts;
    if (auto it = texts.find(file); it != texts.end()) return &it->second;
    auto path = AppResources::find(std::string(file));
    if (!path) return nullptr;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream s;
    s << in.rdbuf();
    return &texts.emplace(std::string(file), s.str()).first->second;
}

}  // namespace

SymbolItem::SymbolItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(size_ * boxScale, size_ * boxScale);
    connect(this, &SymbolItem::shapeChanged, this, [this] { update(); });
}

SymbolItem::~SymbolItem() = default;

void SymbolItem::setName(const QString& n) {
    if (n == name_) return;
    name_ = n;
    rebuild();
}

void SymbolItem::setColor(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    rebuild();
}

void SymbolItem::setSize(qreal s) {
    if (s == size_) return;
    size_ = s;
    setImplicitSize(size_ * boxScale, size_ * boxScale);
    emit shapeChanged();
}

void SymbolItem::setWeight(const QString& w) {
    if (w == weight_) return;
    weight_ = w;
    rebuild();
}

bool SymbolItem::known() const { return svg_ && svg_->isValid(); }

void SymbolItem::rebuild() {
    svg_.reset();
    if (auto file = Symbols::file(name_.toStdString())) {
        if (const std::string* text = iconText(*file)) {
            const std::string tinted =
                Symbols::tinted(*text, color_.rgb() & 0xFFFFFF, Symbols::strokeWidth(weight_.toStdString()));
            svg_ = std::make_unique<QSvgRenderer>(QByteArray::fromStdString(tinted));
        }
    }
    emit shapeChanged();
}

void SymbolItem::paint(QPainter* p) {
    if (!known()) return;
    p->setRenderHint(QPainter::Antialiasing);
    p->setOpacity(color_.alphaF());
    const double side = std::min(width(), height());
    svg_->render(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

}  // namespace ql
