// SPDX-License-Identifier: GPL-3.0-or-later
#include "streaming/radio/DirectoryFilters.h"

#include "streaming/client/ReplyJson.h"
#include "streaming/radio/RadioDirectoryClient.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace Corvelane::Streaming {

namespace {

// Turns one page of a place, language or genre filter reply into selectable values, each with an
// id, a name and a picture address. readFilterValuePage drives the work: it parses the reply,
// settles each entry's number and id text, then calls the picture function for the kind. Place and
// genre pictures come from constant tables searched by number, so both must stay sorted; language
// values share one picture. For an entry with a "url" the id gets a prefix, "/" or letters such as
// "g=", which rememberedFilterValue cuts off again, so the two must change together. No state is
// kept between calls.
struct Picture {
    // The search key. The values run to 16 digits, so a 32-bit type could not hold them.
    std::uint64_t number;
    // Points to a string literal, so a row owns nothing. It starts with "/" because it is appended
    // as is to a base without a trailing slash.
    const char* path;
};

// Rows must stay in ascending order of number, as findPicture searches by halves. A row out of
// place could be missed, and its place would then get the generic picture.
constexpr Picture kPlacePictures[] = {
    {2148307780269533u, "/assets/radio/lieux/Asie.png"},
    {2680127906613052u, "/assets/radio/lieux/AmeriqueNord.png"},
    {3307163318153471u, "/assets/radio/lieux/Afrique.png"},
    {6367601698730142u, "/assets/radio/lieux/Europe.png"},
    {6873086492996664u, "/assets/radio/lieux/AmeriqueSud.png"},
    {6980663899332286u, "/assets/radio/lieux/Oceanie.png"},
};

// In ascending order of number, for the binary search.
constexpr Picture kGenrePictures[] = {
    {1087725375778973u, "/assets/radio/Education.jpg"},
    {1155700934119522u, "/assets/radio/Jazz.jpg"},
    {1160387759096920u, "/assets/radio/MusiqueClassique.jpg"},
    {1194425360299646u, "/assets/radio/Pop.jpg"},
    {1232781250961124u, "/assets/radio/Blues.jpg"},
    {1286603173706680u, "/assets/radio/Reggae.jpg"},
    {1325733812060207u, "/assets/radio/Rock/ClassicRock.jpg"},
    {1350589671172201u, "/assets/radio/Metal.jpg"},
    {1403839583508670u, "/assets/radio/Soul.jpg"},
    {1427029920741915u, "/assets/radio/Funk.jpg"},
    {1524725142866373u, "/assets/radio/Folk.jpg"},
    {1637391106225550u, "/assets/radio/Latino.jpg"},
    {1719593302346766u, "/assets/radio/Ambient.jpg"},
    {1749766355846077u, "/assets/radio/Chill.jpg"},
    {1850725893396884u, "/assets/radio/Kids.jpg"},
    {1925272151362151u, "/assets/radio/Comedy.jpg"},
    {1980926793999970u, "/assets/radio/Talk.jpg"},
    {1988251324277371u, "/assets/radio/Sports.jpg"},
    {1998354434501379u, "/assets/radio/News.jpg"},
    {2034720884636044u, "/assets/radio/World.jpg"},
    {2080070857424289u, "/assets/radio/Religion.jpg"},
    {2094398895278573u, "/assets/radio/Oldies.jpg"},
    {2109087887220084u, "/assets/radio/Disco.jpg"},
    {2192888130899518u, "/assets/radio/Dance.jpg"},
    {2330930586904287u, "/assets/radio/Rock.jpg"},
    {2343780622817576u, "/assets/radio/Soundtracks.jpg"},
    {2517527995631099u, "/assets/radio/Alternative.jpg"},
    {2543531768955290u, "/assets/radio/Indie.jpg"},
    {2561969508416951u, "/assets/radio/Actus/Politique.jpg"},
    {2571298202034086u, "/assets/radio/Actus/Economie.jpg"},
    {2665230041835457u, "/assets/radio/Actus/Local.jpg"},
    {2732571647502482u, "/assets/radio/Actus/Meteo.jpg"},
    {2740892748348415u, "/assets/radio/Actus/Debats.jpg"},
    {2767401958815753u, "/assets/radio/Actus/Infos.jpg"},
    {2808647229801863u, "/assets/radio/Actus/Sciences.jpg"},
    {2868164919782430u, "/assets/radio/Actus/Culture.jpg"},
    {2936964021064341u, "/assets/radio/Actus/Business.jpg"},
    {3014453098177910u, "/assets/radio/Classique/Baroque.jpg"},
    {3068047699518502u, "/assets/radio/Classique/Opera.jpg"},
    {3113040469121188u, "/assets/radio/Classique/Romantique.jpg"},
    {3148119915742427u, "/assets/radio/Classique/Contemporain.jpg"},
    {3190917816944420u, "/assets/radio/Classique/MusiqueDeChambre.jpg"},
    {3340212223585695u, "/assets/radio/Classique/Symphonique.jpg"},
    {3361195094417781u, "/assets/radio/Classique/Choral.jpg"},
    {3496039322111756u, "/assets/radio/Classique/Piano.jpg"},
    {3505128494463861u, "/assets/radio/Classique/MusiqueAncienne.jpg"},
    {3531998843420297u, "/assets/radio/Country/Americana.jpg"},
    {3555686445441097u, "/assets/radio/Country/CountryPop.jpg"},
    {3641571293585002u, "/assets/radio/Country/Honkytonk.jpg"},
    {3714067124295980u, "/assets/radio/Country/Western.jpg"},
    {3748716910369694u, "/assets/radio/Country/Outlaw.jpg"},
    {3813927832059562u, "/assets/radio/Country/Cajun.jpg"},
    {3870610619895160u, "/assets/radio/Country/Bluegrass_Gospel.jpg"},
    {3921643271576613u, "/assets/radio/Decennies/Annees40.jpg"},
    {4064656799659133u, "/assets/radio/Decennies/Annees50.jpg"},
    {4123639171011746u, "/assets/radio/Decennies/Annees60.jpg"},
    {4143560691736639u, "/assets/radio/Decennies/Annees70.jpg"},
    {4212998556904495u, "/assets/radio/Decennies/Annees80.jpg"},
    {4259184787981212u, "/assets/radio/Decennies/Annees90.jpg"},
    {4359283147845417u, "/assets/radio/Decennies/Annees2000.jpg"},
    {4359405984636396u, "/assets/radio/Decennies/Annees2010.jpg"},
    {4403820038307458u, "/assets/radio/Decennies/Annees2020.jpg"},
    {4412891985848546u, "/assets/radio/Easy_Listening/Lounge.jpg"},
    {4460550141986460u, "/assets/radio/Easy_Listening/Crooners.jpg"},
    {4507463201414794u, "/assets/radio/Easy_Listening/SmoothJazz.jpg"},
    {4517083698417992u, "/assets/radio/Easy_Listening/Orchestral.jpg"},
    {4527559677604586u, "/assets/radio/Country/bluegrass.jpg"},
    {4549569578841329u, "/assets/radio/Country.jpg"},
    {4692345127929002u, "/assets/radio/Easy_Listening/Instrumental.jpg"},
    {4731564970687032u, "/assets/radio/Easy_Listening/Exotica.jpg"},
    {4744070196058601u, "/assets/radio/Easy_Listening/Musette.jpg"},
    {4798564003780484u, "/assets/radio/Electronic/House.jpg"},
    {4802379286848009u, "/assets/radio/Electronic/Techno.jpg"},
    {4834143510553986u, "/assets/radio/Electronic/Trance.jpg"},
    {5047816314734519u, "/assets/radio/Electronic/DrumAndBass.jpg"},
    {5117660790216178u, "/assets/radio/Electronic/Dubstep.jpg"},
    {5161533419042826u, "/assets/radio/Electronic/Electro.jpg"},
    {5203943644650281u, "/assets/radio/Electronic/Downtempo.jpg"},
    {5276936216279865u, "/assets/radio/Electronic/Breakbeat.jpg"},
    {5366862776223570u, "/assets/radio/Electronic/Hardstyle.jpg"},
    {5380255624186248u, "/assets/radio/Electronic/Minimal.jpg"},
    {5471361576579511u, "/assets/radio/Electronic/Trip_Hop.jpg"},
    {5585742531809956u, "/assets/radio/HipHop/OldSchool.jpg"},
    {5615540951956064u, "/assets/radio/HipHop/Rap.jpg"},
    {5673918351065368u, "/assets/radio/HipHop/Trap.jpg"},
    {5755660091526807u, "/assets/radio/HipHop/Underground.jpg"},
    {5764847139362246u, "/assets/radio/HipHop/Francais.jpg"},
    {5797228447161615u, "/assets/radio/HipHop/Gangsta.jpg"},
    {5833154507912696u, "/assets/radio/HipHop/Jazz_Rap.jpg"},
    {5886942215729505u, "/assets/radio/HipHop/Conscious.jpg"},
    {5986347815487534u, "/assets/radio/Jazz/Latin_Jazz.jpg"},
    {6009666957426817u, "/assets/radio/Jazz/Bebop.jpg"},
    {6148765864316375u, "/assets/radio/Jazz/Swing.jpg"},
    {6230672757606954u, "/assets/radio/Jazz/Fusion.jpg"},
    {6309307351708413u, "/assets/radio/Jazz/FreeJazz.jpg"},
    {6393146139569581u, "/assets/radio/Jazz/BigBand.jpg"},
    {6396777611691505u, "/assets/radio/Jazz/Manouche.jpg"},
    {6416153005324305u, "/assets/radio/Jazz/Acid_Jazz.jpg"},
    {6513956706039608u, "/assets/radio/Jazz/Cool_Jazz.jpg"},
    {6590954788029194u, "/assets/radio/Jazz/Vocal_Jazz.jpg"},
    {6646070742513985u, "/assets/radio/Musiquesdumonde/Afrique.jpg"},
    {6724170751404018u, "/assets/radio/Musiquesdumonde/Asie.jpg"},
    {6817961615975947u, "/assets/radio/Musiquesdumonde/Caraibes.jpg"},
    {6843798430170865u, "/assets/radio/Musiquesdumonde/Celtique.jpg"},
    {6932168634142727u, "/assets/radio/Musiquesdumonde/Flamenco.jpg"},
    {6970314608421177u, "/assets/radio/Musiquesdumonde/Balkans.jpg"},
    {7007641440257431u, "/assets/radio/Musiquesdumonde/Orient.jpg"},
    {7105635368265212u, "/assets/radio/Musiquesdumonde/Bresil.jpg"},
    {7155148649122567u, "/assets/radio/Musiquesdumonde/Inde.jpg"},
    {7230760791804642u, "/assets/radio/Musiquesdumonde/Polynesie.jpg"},
    {7503210543654860u, "/assets/radio/Musiquesdumonde/Klezmer.jpg"},
    {7554399207700045u, "/assets/radio/Musiquesdumonde/Tango.jpg"},
    {7563682488165797u, "/assets/radio/Musiquesdumonde/Fado.jpg"},
    {7625851453747601u, "/assets/radio/Pop/Britpop.jpg"},
    {7633181801065803u, "/assets/radio/Pop/KPop.jpg"},
    {7664194335695357u, "/assets/radio/Pop/JPop.jpg"},
    {7673478994984180u, "/assets/radio/Pop/SynthPop.jpg"},
    {7708312818314881u, "/assets/radio/Pop/PopRock.jpg"},
    {7790472266729922u, "/assets/radio/Pop/VarieteFrancaise.jpg"},
    {7800167697947473u, "/assets/radio/Pop/TeenPop.jpg"},
    {7815991302020849u, "/assets/radio/Pop/Dream_Pop.jpg"},
    {7998824460897595u, "/assets/radio/Pop/Europop.jpg"},
    {8209585668519140u, "/assets/radio/Religion/Chretien.jpg"},
    {8261806333437563u, "/assets/radio/Religion/Gospel.jpg"},
    {8293267769273371u, "/assets/radio/Religion/Islam.jpg"},
    {8352786175906659u, "/assets/radio/Religion/Judaisme.jpg"},
    {8381262296345086u, "/assets/radio/Religion/Bouddhisme.jpg"},
    {8460010787937791u, "/assets/radio/Religion/Hindouisme.jpg"},
    {8464883515145630u, "/assets/radio/Religion/Louange.jpg"},
    {8510898260865361u, "/assets/radio/Rock/HardRock.jpg"},
    {8514462153892965u, "/assets/radio/Rock/PunkRock.jpg"},
    {8558119728229941u, "/assets/radio/Rock/Grunge.jpg"},
    {8578213710803539u, "/assets/radio/Rock/ProgressiveRock.jpg"},
    {8579861333128066u, "/assets/radio/Rock/Psychedelique.jpg"},
    {8596538592129947u, "/assets/radio/Rock/RockAndRoll.jpg"},
    {8823860835283996u, "/assets/radio/Rock/Rockabilly.jpg"},
    {8930918303783984u, "/assets/radio/Rock/PostRock.jpg"},
    {8938663806766272u, "/assets/radio/Rock/Garage.jpg"},
    {9132876673247666u, "/assets/radio/Rock/Heavy_Metal.jpg"},
    {9173136911354960u, "/assets/radio/Rock/Emo.jpg"},
    {9374459639191628u, "/assets/radio/Urbain/RnB.jpg"},
    {9383624332491309u, "/assets/radio/Urbain/NeoSoul.jpg"},
    {9401711067184807u, "/assets/radio/Actus/USflag.jpg"},
    {9543168084230275u, "/assets/radio/Urbain/Afrobeat.jpg"},
    {9667389750014992u, "/assets/radio/Urbain/Dancehall.jpg"},
    {9740338983014227u, "/assets/radio/Urbain/Reggaeton.jpg"},
    {9962498669512571u, "/assets/radio/Actus/USflag.jpg"},
    {9976595513522626u, "/assets/radio/Electronic/EDM.jpg"},
};

// Looks up an exact number in the rows from `begin` up to, but not including, `end`. A miss gives
// null and leaves the fallback to the caller: placePictureUrl puts in a generic picture,
// genrePictureUrl answers with an empty string.
const char* findPicture(const Picture* begin, const Picture* end, std::uint64_t number)
{
    // Stops at the first row whose number is not below the one sought. For 3000000000000000 among
    // the places that is the row 3307163318153471, which differs, so the answer is null.
    const auto found = std::lower_bound(begin, end, number, [](const Picture& row, std::uint64_t n) { return row.number < n; });
    // The test against `end` has to come first: a number above the last row yields `end`, which
    // must not be read.
    return found != end && found->number == number ? found->path : nullptr;
}

// Ties a filter kind to the text of a reply: `key` is the kind name expected in an entry's id, and
// `letters` is the query parameter that marks a final value and then becomes the prefix of its id.
struct KindTexts {
    const char* key;
    const char* letters;
};

// Also decides which kinds have filter values at all: local and hq fall to the default, and
// readFilterValuePage then gives up before it parses anything. A new filter kind needs a case here
// and a picture in that function's last switch.
std::optional<KindTexts> kindTexts(RadioSelectionKind kind)
{
    switch (kind) {
    case RadioSelectionKind::place: return KindTexts{"place", "o="};
    case RadioSelectionKind::language: return KindTexts{"language", "l="};
    case RadioSelectionKind::genre: return KindTexts{"genre", "g="};
    default: return std::nullopt;
    }
}

}  // namespace

std::string placePictureUrl(const std::string& pictureBase, std::uint64_t number)
{
    const char* path = findPicture(std::begin(kPlacePictures), std::end(kPlacePictures), number);
    // An unlisted number, including the 0 used when a remembered value is not numeric, still gets
    // a picture here, unlike a genre.
    return pictureBase + (path ? path : "/assets/radio/lieux/generique.png");
}

// Takes no number because the picture is the same for every language.
std::string languagePictureUrl(const std::string& pictureBase)
{
    return pictureBase + "/assets/radio/langues/generique.png";
}

std::string genrePictureUrl(const std::string& pictureBase, std::uint64_t number)
{
    const char* path = findPicture(std::begin(kGenrePictures), std::end(kGenrePictures), number);
    // The base is left out too on a miss, so the caller gets a truly empty string and not an
    // address that leads to no picture.
    return path ? pictureBase + path : std::string();
}

// Undoes the prefix that readFilterValuePage puts on an id: "/5" and "g=5" both give "5". The
// result is what that function takes as `remembered` when the next level is read.
std::string rememberedFilterValue(const std::string& selection)
{
    // Must precede the look at the first character, which an empty selection does not have.
    if (selection.empty()) return {};
    if (selection[0] == '/') return selection.substr(1);
    // The letter pair is cut by length without being compared, so every prefix in kindTexts has to
    // be two characters long. The size check keeps substr from throwing on a single character.
    return selection.size() >= 2 ? selection.substr(2) : std::string();
}

// Entries are handled in order, and `count` starts as the size of the whole list, not of this
// page. With a size of 45 and one entry of a foreign kind on the page, the count becomes 44. An
// empty `entries` array gives a page without values, which differs from the "nothing" returned for
// a reply of the wrong shape.
std::optional<DirectoryFilterPage> readFilterValuePage(const char* data, std::size_t length, RadioSelectionKind kind,
                                                       const std::string& remembered, const std::string& pictureBase)
{
    const auto texts = kindTexts(kind);
    if (!texts) return std::nullopt;
    // Must stay alive to the end of the function: the JSON pointers and text views below refer to
    // what it holds.
    const ReplyDocument document(reinterpret_cast<const std::uint8_t*>(data), length);
    const Data::JsonValue* root = document.object();
    const Data::JsonValue* content = root ? Data::jsonMember(*root, "content") : nullptr;
    if (!Data::jsonIsObject(content)) return std::nullopt;
    const Data::JsonValue* entries = Data::jsonMember(*content, "entries");
    if (!Data::jsonIsArray(entries)) return std::nullopt;
    DirectoryFilterPage page;
    page.count = parseCollectionPaging(*content).size;
    // Lowers the count for an entry that does not belong to the list. The check against 0 matters
    // because the count is unsigned: 0 less 1 would wrap to the largest 64-bit number.
    const auto drop = [&page] {
        if (page.count > 0) --page.count;
    };
    for (std::size_t i = 0; i < Data::jsonArraySize(entries); ++i) {
        const Data::JsonValue& entry = Data::jsonArrayElement(*entries, i);
        const Data::JsonValue* id = Data::jsonMember(entry, "id");
        // An entry without an id array is passed over with the count unchanged; only the entries
        // rejected further down lower it.
        if (!Data::jsonIsArray(id)) continue;
        const auto kindName = directoryIdKind(id);
        if (!kindName) {
            drop();
            continue;
        }
        std::uint64_t number = 0;
        std::string text;
        // Element 2 can be read without a check of its own, since directoryIdKind returned a value
        // and does so only for arrays of exactly three elements.
        const Data::JsonValue& key = Data::jsonArrayElement(*id, 2);
        // With nothing remembered, a "stations" entry fails this test and is dropped by the last
        // branch, as "directory" is none of the keys in kindTexts.
        if (*kindName == "directory" && Data::jsonString(&key) == std::optional<std::string_view>("stations") &&
            !remembered.empty()) {
            // The whole current level: its own number, when it is one.
            text = remembered;
            // The number serves only to find the picture. For remembered text that is not numeric
            // it becomes 0, while `text` keeps the original.
            number = directoryNumericKey(remembered).value_or(0);
        } else if (*kindName == texts->key) {
            // The key may be a JSON integer or a text of digits; both pass through text here and
            // end as the same number. A key such as "abc" drops the entry.
            const auto keyText = directoryIdKey(id);
            const auto value = keyText ? directoryNumericKey(*keyText) : std::nullopt;
            if (!value) {
                drop();
                continue;
            }
            number = *value;
            // Written anew from the number, so a key of "007" gives the id "7".
            text = std::to_string(number);
        } else {
            drop();
            continue;
        }
        DirectoryFilterValue value;
        // Without a "url" the value keeps its default type, finalFilter, and its id stays the bare
        // number.
        if (const auto url = Data::jsonString(Data::jsonMember(entry, "url"))) {
            // The letters must follow the "?" directly, so they have to be the first parameter.
            // For a genre with the number 5, a url ending in "?g=5" gives the final id "g=5",
            // while one ending in "?a=1&g=5" gives "/5".
            if (url->find(std::string("?") + texts->letters) != std::string_view::npos) {
                value.type = DirectoryFilterValue::finalFilter;
                text = texts->letters + text;
            } else {
                value.type = DirectoryFilterValue::childFilter;
                text = "/" + text;
            }
        }
        const auto title = Data::jsonString(Data::jsonMember(entry, "title"));
        // An untitled entry is left out of the values, but the count still includes it.
        if (!title) continue;
        value.id = std::move(text);
        // Copies the characters, since the page outlives the parsed document that the title is
        // read from.
        value.name.assign(*title);
        switch (kind) {
        case RadioSelectionKind::place: value.imageUri = placePictureUrl(pictureBase, number); break;
        case RadioSelectionKind::language: value.imageUri = languagePictureUrl(pictureBase); break;
        // Only genre arrives here: local and hq were turned away by kindTexts at the top.
        default: value.imageUri = genrePictureUrl(pictureBase, number); break;
        }
        page.values.push_back(std::move(value));
    }
    return page;
}

}  // namespace Corvelane::Streaming
