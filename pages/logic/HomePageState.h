#pragma once

#include <string>
#include <vector>

#include "core/IsoDate.h"
#include "model/AppModel.h"

namespace ql {

// The home page: the banner's slide and dots, the featured grid, the
// installed strip, the free Minis and the footer.
struct HomePageState {
    enum class Hero { update, open, get };

    struct Banner {
        // A slide whose product is in the catalogue: texts, buttons and art.
        bool content = false;
        std::string productId;
        std::string eyebrow;
        std::string title;
        std::string text;
        std::string heroLabel;
        Hero hero = Hero::open;
        // One dot per slide, one when there are none.
        int dots = 1;
        int current = 0;
        std::string counter;  // "02 / 05"
    };
    struct Installed {
        std::string id;
        std::string name;
        std::string version;
        std::string detail;
        std::string pill;
        std::string tone;
    };
    struct Mini {
        std::string id;
        std::string name;
        std::string status;  // "Installed" or "Free"
        std::string color;   // its token
    };

    Banner banner;
    std::vector<std::string> featured;
    std::string installedSub;
    std::string installedLink;  // "Updates" or "Library"
    std::vector<Installed> installed;
    std::vector<Mini> minis;
    std::string brandLine;
    std::string centerVersion;

    static HomePageState of(const AppModel& m);
    static Hero heroFor(const AppModel& m, const Product& p, std::string* label = nullptr);
    static void pressHero(AppModel& m, const Product& p);
    // Where the installed strip's link leads at the moment of the tap.
    static Route installedLinkRoute(const AppModel& m);
    // The banner timer's firing: the slide moves on only while the app is in front.
    static void timerFired(AppModel& m, bool appActive);
    static std::string ago(Date then, Date now);
};

}  // namespace ql
