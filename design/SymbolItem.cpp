/*
 * Draws an icon's SVG, tinted and given a stroke width, from renderers that items share. A setter
 * for name, colour or weight only drops the item's renderer through rebuild; the next paint or
 * known call fetches it through svgLocked, which asks renderer, which asks iconText. One mutex
 * covers the static maps, each item's svg_ and resolved_, and the drawing itself, so the helpers
 * expect it to be held already.
 */
#include "design/SymbolItem.h"

#include <fstream>
#include <map>
#include <mutex>
#include <tuple>
#include <sstream>

#include <QPainter>
#include <QSvgRenderer>

#include "core/AppResources.h"
#include "design/Symbols.h"

namespace ql {

namespace {

std::mutex& lock() {
    static std::mutex m;
    return m;
}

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

// Each icon parsed once per tint and stroke width, shared by every item that shows it.
std::shared_ptr<QSvgRenderer> renderer(std::string_view file, uint32_t rgb, double stroke) {
    static std::map<std::tuple<std::string, uint32_t, double>, std::shared_ptr<QSvgRenderer>, std::less<>> parsed;
    std::tuple<std::string, uint32_t, double> key{std::string(file), rgb, stroke};
    if (auto it = parsed.find(key); it != parsed.end()) return it->second;
    std::shared_ptr<QSvgRenderer> svg;
    if (const std::string* text = iconText(file))
        svg = std::make_shared<QSvgRenderer>(QByteArray::fromStdString(Symbols::tinted(*text, rgb, stroke)));
    // A null result is stored too, so an icon that could not be read is not tried again for this
    // tint and stroke.
    return parsed.emplace(std::move(key), svg).first->second;
}

}  // namespace

SymbolItem::SymbolItem(QQuickItem* parent) : CachedPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(size_ * boxScale, size_ * boxScale);
    connect(this, &SymbolItem::shapeChanged, this, [this] { repaint(); });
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
    // The renderer does not depend on size, so it is kept and no rebuild is needed.
    emit shapeChanged();
}

void SymbolItem::setWeight(const QString& w) {
    if (w == weight_) return;
    weight_ = w;
    rebuild();
}

bool SymbolItem::known() const {
    std::lock_guard guard(lock());
    return svgLocked() && svg_->isValid();
}

// Name, colour and weight come one by one while an item is made, so the icon
// is looked up only when it is drawn or asked about.
void SymbolItem::rebuild() {
    {
        std::lock_guard guard(lock());
        svg_.reset();
        resolved_ = false;
    }
    // Sent after the lock is released: a handler that reads known would otherwise lock the same
    // mutex twice on one thread.
    emit shapeChanged();
}

const std::shared_ptr<QSvgRenderer>& SymbolItem::svgLocked() const {
    if (!resolved_) {
        // Set before the lookup, so a name without an icon is looked up once and not at each
        // paint.
        resolved_ = true;
        if (auto file = Symbols::file(name_.toStdString()))
            svg_ = renderer(*file, color_.rgb() & 0xFFFFFF, Symbols::strokeWidth(weight_.toStdString()));
    }
    return svg_;
}

void SymbolItem::paint(QPainter* p) {
    std::lock_guard guard(lock());
    const std::shared_ptr<QSvgRenderer>& svg = svgLocked();
    if (!svg || !svg->isValid()) return;
    p->setRenderHint(QPainter::Antialiasing);
    // The tint holds only red, green and blue, so alpha comes in here.
    p->setOpacity(color_.alphaF());
    const double side = std::min(width(), height());
    svg->render(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

void SymbolItem::writeKey(Key& key) const {
    // size_ is absent because paint fits the icon to the item's width and height and never reads
    // it.
    key << name_ << color_ << weight_;
}

}  // namespace ql
