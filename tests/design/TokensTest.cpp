#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "design/ButtonStyle.h"
#include "design/CardStyle.h"
#include "design/Palette.h"
#include "design/PillStyle.h"
#include "design/TextSize.h"
#include "design/Themed.h"
#include "design/ToggleStyle.h"

using namespace ql;

TEST(Color, HexOpacityAndTopByte) {
    const Color c(0xB48F4C, 0.15);
    EXPECT_EQ(c, Palette::light().brassSoft);
    EXPECT_DOUBLE_EQ(c.red, 0xB4 / 255.0);
    EXPECT_DOUBLE_EQ(c.green, 0x8F / 255.0);
    EXPECT_DOUBLE_EQ(c.blue, 0x4C / 255.0);
    EXPECT_EQ(Color(0xFFB48F4C, 0.15), c);
    EXPECT_EQ(Color(0x12345678).opacity, 1.0);
    EXPECT_EQ(Color(0x12345678), Color(0x345678));
}

TEST(Palette, TheTwoPalettes) {
    const Palette& l = Palette::light();
    const Palette& d = Palette::darkP();
    EXPECT_FALSE(l.dark);
    EXPECT_TRUE(d.dark);
    EXPECT_EQ(l.surface, Color::white());
    EXPECT_EQ(l.btn2, Color::white());
    EXPECT_EQ(d.onGlass, l.onGlass);
    EXPECT_EQ(d.onGlass2, l.onGlass2);
    // Values that look alike and are not.
    EXPECT_EQ(l.warnSoft, Color(0xBE7814, 0.13));
    EXPECT_NE(l.warnSoft.red, l.warn.red);
    EXPECT_EQ(l.brassLine, Color(0xA07C3A, 0.38));
    EXPECT_EQ(l.line, l.track);
    EXPECT_NE(d.line, d.track);
    EXPECT_EQ(d.line.opacity, 0.075);
    EXPECT_EQ(d.track.opacity, 0.09);
    EXPECT_EQ(&Palette::light(), &l);  // built once
}

TEST(Palette, ThirtyNamedTokens) {
    const auto& names = Palette::tokenNames();
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), 30u);
    for (const Palette* p : {&Palette::light(), &Palette::darkP()})
        for (auto n : names) EXPECT_NE(p->token(n), nullptr) << n;
    EXPECT_EQ(*Palette::light().token("desk"), Color(0xDCD9D3));
    EXPECT_EQ(*Palette::darkP().token("track"), Color(0xFFF0D2, 0.09));
    EXPECT_EQ(Palette::light().token("nope"), nullptr);
}

TEST(Themed, SchemeChoosesPalette) {
    EXPECT_EQ(&Themed::palette(ColorScheme::light), &Palette::light());
    EXPECT_EQ(&Themed::palette(ColorScheme::dark), &Palette::darkP());
    // Where no root handed a palette down, the dark one is read.
    EXPECT_TRUE(Themed::fallback().dark);
}

TEST(TextSize, RoundHalfUpToWholePixels) {
    const std::pair<double, int> cases[] = {{14, 14}, {13.5, 14}, {12.5, 13}, {11.5, 12}, {10.5, 11}, {9.5, 10},
                                            {13.4, 13}, {44, 44}, {20.0 / 7 * 7, 20}, {0.2, 1}, {-3, 1},
                                            {NAN, 1}};
    for (auto [size, px] : cases) EXPECT_EQ(TextSize::pixels(size), px) << size;
}

TEST(ButtonStyle, LookByKind) {
    const Palette& p = Palette::light();
    struct Case {
        BtnKind kind;
        Color text, fill, border;
        int weight;
    };
    const Case cases[] = {
        {BtnKind::primary, p.btnInk, p.btn, Color(0, 0), 600},
        {BtnKind::ghost, p.btn2Ink, p.btn2, p.line2, 500},
        {BtnKind::quiet, p.ink, Color(0, 0), p.line2, 500},
        {BtnKind::danger, p.bad, Color(0, 0), Color(0xB2433A, 0.45), 500},
    };
    for (const Case& c : cases) {
        const ButtonLook l = ButtonStyle::look(p, c.kind, false);
        EXPECT_EQ(l.text, c.text) << rawValue(c.kind);
        EXPECT_EQ(l.fill, c.fill) << rawValue(c.kind);
        EXPECT_EQ(l.border, c.border) << rawValue(c.kind);
        EXPECT_EQ(l.weight, c.weight) << rawValue(c.kind);
        EXPECT_EQ(btnKindFromRaw(rawValue(c.kind)), c.kind);
    }
    EXPECT_EQ(btnKindFromRaw("Primary"), std::nullopt);
    // A primary button has no visible border; quiet and danger show what is behind them.
    EXPECT_EQ(ButtonStyle::look(p, BtnKind::primary, true).border.opacity, 0);
    EXPECT_EQ(ButtonStyle::look(p, BtnKind::quiet, true).fill.opacity, 0);
    EXPECT_EQ(ButtonStyle::look(p, BtnKind::danger, true).fill.opacity, 0);
}

TEST(ButtonStyle, SizesAndOpacity) {
    const ButtonLook large = ButtonStyle::look(Palette::darkP(), BtnKind::ghost, true);
    const ButtonLook small = ButtonStyle::look(Palette::darkP(), BtnKind::ghost, false);
    EXPECT_EQ(std::tuple(large.fontSize, large.padding, large.height, large.radius), std::tuple(15.0, 20.0, 42.0, 9.0));
    EXPECT_EQ(std::tuple(small.fontSize, small.padding, small.height, small.radius), std::tuple(13.5, 13.0, 30.0, 7.0));
    EXPECT_EQ(ButtonStyle::opacity(false, true), 0.45);
    EXPECT_EQ(ButtonStyle::opacity(false, false), 0.45);
    EXPECT_EQ(ButtonStyle::opacity(true, true), 0.8);
    EXPECT_EQ(ButtonStyle::opacity(true, false), 1.0);
}

TEST(CardStyle, ShadowFollowsDarkFlag) {
    const CardLook d = CardStyle::look(Palette::darkP());
    EXPECT_EQ(d.fill, Color(0x232220));
    EXPECT_EQ(d.shadow, Color(0, 0.35));
    EXPECT_EQ(d.shadowBlur, 10);
    const CardLook l = CardStyle::look(Palette::light());
    EXPECT_EQ(l.fill, Color::white());
    EXPECT_EQ(l.shadow, Color(0, 0.06));
    EXPECT_EQ(l.shadowBlur, 8);
    for (const CardLook& c : {d, l}) {
        EXPECT_EQ(c.radius, 12);
        EXPECT_EQ(c.shadowX, 0);
        EXPECT_EQ(c.shadowY, 4);
    }
    EXPECT_EQ(l.border, Palette::light().line);
    EXPECT_EQ(CardStyle::look(Palette::light(), 12, Palette::light().sunken).fill, Palette::light().sunken);
}

TEST(ToggleStyle, OnOffEnabled) {
    const Palette& p = Palette::light();
    const ToggleLook on = ToggleStyle::look(p, true, true);
    EXPECT_EQ(on.track, p.brass2);
    EXPECT_EQ(on.borderWidth, 0);
    EXPECT_EQ(on.knobX, 16);  // 2 from the trailing end of 34
    const ToggleLook off = ToggleStyle::look(p, false, false);
    EXPECT_EQ(off.track, p.track);
    EXPECT_EQ(off.border, p.line2);
    EXPECT_EQ(off.borderWidth, 1);
    EXPECT_EQ(off.knobX, 2);
    EXPECT_EQ(off.switchOpacity, 0.45);
    EXPECT_EQ(on.switchOpacity, 1);
    EXPECT_TRUE(ToggleStyle::afterTap(false, true));
    EXPECT_FALSE(ToggleStyle::afterTap(true, true));
    EXPECT_TRUE(ToggleStyle::afterTap(true, false));
    EXPECT_FALSE(ToggleStyle::afterTap(false, false));
}

TEST(PillStyle, ToneColours) {
    const Palette& p = Palette::darkP();
    struct Case {
        std::string_view name;
        Pill::Tone tone;
        Color text, fill;
    };
    const Case cases[] = {{"brass", Pill::Tone::brass, p.brass, p.brassSoft},
                          {"ok", Pill::Tone::ok, p.ok, p.okSoft},
                          {"warn", Pill::Tone::warn, p.warn, p.warnSoft},
                          {"bad", Pill::Tone::bad, p.bad, p.badSoft},
                          {"plain", Pill::Tone::plain, p.ink2, p.hover}};
    for (const Case& c : cases) {
        EXPECT_EQ(PillStyle::toneFromName(c.name), c.tone);
        EXPECT_EQ(PillStyle::toneName(c.tone), c.name);
        EXPECT_EQ(PillStyle::look(p, c.tone), (PillLook{c.text, c.fill})) << c.name;
    }
    EXPECT_EQ(PillStyle::toneFromName("Brass"), std::nullopt);
}
