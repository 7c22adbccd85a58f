// SPDX-License-Identifier: GPL-3.0-or-later
#include "artwork/draw/Text.h"

#include "artwork/draw/TextFonts.h"
#include "foundation/log/Log.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <string>

namespace Corvelane::Artwork {

namespace {

QString qString(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// The style part of a PostScript name and the weight and slant it stands for.
struct StyleRow {
    std::string_view style;
    int weight;
    bool italic;
};
constexpr std::array<StyleRow, 12> kStyles = {{
    {"Regular", 400, false},
    {"Italic", 400, true},
    {"Light", 300, false},
    {"LightItalic", 300, true},
    {"Medium", 500, false},
    {"MediumItalic", 500, true},
    {"SemiBold", 600, false},
    {"SemiBoldItalic", 600, true},
    {"Bold", 700, false},
    {"BoldItalic", 700, true},
    {"Black", 900, false},
    {"BlackItalic", 900, true},
}};

}  // namespace

bool familyInstalled(std::string_view family)
{
    if (family.empty()) return false;
    // The toolkit reads the system's fonts once per process, so its answer for a family never
    // changes; asked for every cell and label a page builds, it is kept.
    static std::mutex mutex;
    static std::map<std::string, bool, std::less<>> answers;
    {
        const std::lock_guard lock(mutex);
        if (const auto found = answers.find(family); found != answers.end()) return found->second;
    }
    // hasFamily answers for the family itself; fontconfig's silent stand-ins do not count.
    const bool installed = QFontDatabase::hasFamily(qString(family));
    const std::lock_guard lock(mutex);
    answers.emplace(std::string(family), installed);
    return installed;
}

const std::string& interfaceFontFamily()
{
    static const std::string chosen = [] {
        for (const std::string_view candidate : kInterfaceFontChain)
            if (familyInstalled(candidate)) return std::string(candidate);
        return std::string(kInterfaceFontChain.back());
    }();
    // The look is set before the log is: the line goes out with the first use once there is a log.
    static std::atomic<bool> logged{false};
    if (!logged.load(std::memory_order_relaxed) && Util::isLoggingSetUp() && !logged.exchange(true))
        logMessage("Interface font: " + chosen, Util::LogInfo);
    return chosen;
}

std::optional<FaceName> faceNamed(std::string_view postScriptName)
{
    const auto dash = postScriptName.find('-');
    const std::string_view family = postScriptName.substr(0, dash);
    if (family.empty()) return std::nullopt;
    const std::string_view style = dash == std::string_view::npos ? "Regular" : postScriptName.substr(dash + 1);
    for (const auto& row : kStyles)
        if (row.style == style) return FaceName{std::string(family), row.weight, row.italic};
    return std::nullopt;
}

bool faceExists(std::string_view postScriptName)
{
    const auto face = faceNamed(postScriptName);
    return face && familyInstalled(face->family);
}

Font faceFont(std::string_view postScriptName, double size)
{
    const FaceName face = faceNamed(postScriptName).value_or(FaceName{interfaceFontFamily(), 400, false});
    const std::string& family = familyInstalled(face.family) ? face.family : interfaceFontFamily();
    return {family, face.weight, size, face.italic};
}

Font systemFont(double size)
{
    return {interfaceFontFamily(), 400, size, false};
}

Font boldSystemFont(double size)
{
    return {interfaceFontFamily(), 700, size, false};
}

int textLayoutFlags()
{
    return Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
}

QFont toQFont(const Font& font)
{
    QFont out(qString(font.family));
    // User units, whatever the device's resolution: a point size would grow by 96/72 on an image.
    out.setPixelSize(std::max(1, int(std::lround(font.size / toQFontScale(font)))));
    out.setWeight(QFont::Weight(std::clamp(font.weight, 1, 1000)));
    out.setItalic(font.italic);
    out.setHintingPreference(QFont::PreferNoHinting);
    return out;
}

double toQFontScale(const Font& font)
{
    return double(int(font.size)) == font.size ? 1.0 : 1.0 / 64;
}

TextSize measureText(std::string_view text, const Font& font, double width)
{
    if (text.empty()) return {};
    const QFont qfont = toQFont(font);
    const double scale = toQFontScale(font);
    const QFontMetricsF metrics(qfont);
    const QRectF box = metrics.boundingRect(QRectF(0, 0, width / scale, 1e7), textLayoutFlags(), qString(text));
    return {box.width() * scale, box.height() * scale};
}

}  // namespace Corvelane::Artwork
