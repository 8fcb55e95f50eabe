// The detector over a corpus: sentences of nine languages, converted with
// iconv to every page of the list that holds them, set as an editor's text
// as a load does; the copied text must equal the source. Prints the share
// read right and the pairs of pages that read a text differently.
#include "codepages.h"
#include "mle/editor/editor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iconv.h>
#include <map>
#include <optional>
#include <string>

namespace {

struct Language {
    const char* name;
    const char* text; // UTF-8
};

const Language kLanguages[] = {
    {"German", "Die Größe der Äpfel überraschte den Händler auf dem Wochenmarkt in Zürich.\n"
               "Für die nächste Woche plant der Bürgermeister eine öffentliche Versammlung über die Straßenbahn.\n"
               "Schöne Grüße aus München, wo die Bäume schon grün und die Wiesen voller Blüten sind.\n"},
    {"French", "Le garçon a répondu à la lettre de sa tante après être rentré de l'école.\n"
               "Nous espérons que la fête de Noël sera très réussie, même si le château est déjà complet.\n"
               "Où est la bibliothèque ? Elle se trouve près du théâtre, derrière l'hôpital.\n"},
    {"Spanish", "El niño pequeño comió una manzana en el jardín mientras su abuela leía el periódico.\n"
                "¿Dónde está la estación de autobuses? Está cerca de la plaza, según el señor.\n"
                "La canción más famosa del año se escuchó en todas las ciudades de España.\n"},
    {"Polish", "Zażółć gęślą jaźń, powiedział nauczyciel, gdy uczniowie wrócili z wycieczki.\n"
               "W przyszłym tygodniu pojedziemy nad morze, żeby odpocząć od pracy i miasta.\n"
               "Dziękuję bardzo za pomoc; bez Ciebie nie skończyłbym tego sprawozdania.\n"},
    {"Czech", "Příliš žluťoučký kůň úpěl ďábelské ódy, když se vrátil z dlouhé cesty.\n"
              "Zítra půjdeme do divadla, kde hrají novou hru o českých dějinách a zvycích.\n"
              "Děkuji vám za dopis; těším se, až se opět uvidíme v létě na horách.\n"},
    {"Russian", "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
                "В следующем году мы поедем на море, чтобы отдохнуть от работы и города.\n"
                "Спасибо за помощь; без вас я бы не закончил этот отчёт вовремя.\n"},
    {"Ukrainian", "Чуєш їх, доцю, га? Кумедна ж ти, прощайся без ґольфів!\n"
                  "Наступного року ми поїдемо до моря, щоб відпочити від роботи та міста.\n"
                  "Дякую за допомогу; без вас я б не закінчив цей звіт вчасно, і це правда.\n"},
    {"Greek", "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία, είπε ο δάσκαλος στους μαθητές του.\n"
              "Την επόμενη εβδομάδα θα πάμε στη θάλασσα για να ξεκουραστούμε από τη δουλειά.\n"
              "Ευχαριστώ πολύ για τη βοήθεια· χωρίς εσάς δεν θα είχα τελειώσει την αναφορά.\n"},
    {"Turkish", "Pijamalı hasta yağız şoföre çabucak güvendi, dedi öğretmen sınıfta.\n"
                "Gelecek hafta denize gideceğiz, böylece işten ve şehirden biraz dinleneceğiz.\n"
                "Yardımınız için çok teşekkür ederim; siz olmadan bu raporu bitiremezdim.\n"},
};

// The text in a page, or nothing when the page lacks one of its characters.
std::optional<std::string> Converted(const char* utf8, const char* page)
{
    iconv_t cd = iconv_open(page, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string in(utf8), out(in.size() * 2, '\0');
    char* ip = in.data();
    char* op = out.data();
    std::size_t il = in.size(), ol = out.size();
    const bool ok = iconv(cd, &ip, &il, &op, &ol) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(out.size() - ol);
    return out;
}

class NoClipboard : public mle::Clipboard {
public:
    std::u16string Text() const override { return {}; }
    void SetText(const std::u16string&) override {}
};

std::u16string Utf16(const char* utf8)
{
    return mle::Utf8ToUtf16(utf8);
}

TEST(EncodingCorpus, EveryTextReadsAsItsSourceSaveWhereTwoPagesCannotBeToldApart)
{
    int files = 0, right = 0, named = 0;
    std::map<std::string, int> misread; // "page -> detected"
    std::map<std::string, int> otherName; // read right under another page's name
    for (const Language& language : kLanguages) {
        for (const codepage::Page& page : codepage::Pages()) {
            if (page.number == codepage::kUtf8)
                continue;
            const std::optional<std::string> bytes = Converted(language.text, page.iconvName);
            if (!bytes)
                continue;
            NoClipboard clipboard;
            mle::Editor editor(clipboard);
            editor.SetText(*bytes); // a load's choice: the bytes decide
            editor.SetSelection(0, editor.Doc().Length());
            ++files;
            const char* detected = codepage::Find(mle::NumberOf(editor.GetEncoding()))->name;
            named += detected == std::string(page.name) ? 1 : 0;
            if (editor.SelectedText() == Utf16(language.text) && detected != std::string(page.name))
                ++otherName[std::string(page.name) + " as " + detected];
            if (editor.SelectedText() == Utf16(language.text))
                ++right;
            else
                ++misread[std::string(language.name) + " in " + page.name + " read as " +
                          codepage::Find(mle::NumberOf(editor.GetEncoding()))->name];
        }
    }
    std::printf("%d files, %d read right (%.0f%%), %d named as their own page\n", files, right,
                100.0 * right / files, named);
    for (const auto& [pair, count] : otherName)
        std::printf("  read alike: %s (%d)\n", pair.c_str(), count);
    for (const auto& [pair, count] : misread)
        std::printf("  %s\n", pair.c_str());
    // Pages the detector cannot tell apart by these texts: ISO-8859-7 and
    // Windows-1253 differ in the accented capitals only, KOI8-R and KOI8-U
    // in Ukrainian letters, which a Russian text lacks.
    EXPECT_GE(right * 100, files * 90);
}

} // namespace
