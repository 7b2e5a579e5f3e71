// Path shortening: each candidate is the first that fits when the width is exactly its
// own, and one pixel less moves on to the next.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FileCtrl.h"
#include "Graphics.h"

namespace {

struct Case {
    std::string path;
    std::vector<std::string> steps;  // the path itself first, the file name last
};

TEST(MinimizeName, ShortensStepByStepToTheFirstResultThatFits)
{
    const std::vector<Case> cases = {
        {"C:\\Programme\\Quendrix\\kestrab4.ini",
         {"C:\\Programme\\Quendrix\\kestrab4.ini", "C:\\...\\Quendrix\\kestrab4.ini", "C:\\...\\kestrab4.ini",
          "...\\kestrab4.ini", "kestrab4.ini"}},
        {"/home/anna/Bilder/farben/palette.png",
         {"/home/anna/Bilder/farben/palette.png", "/.../anna/Bilder/farben/palette.png",
          "/.../Bilder/farben/palette.png", "/.../farben/palette.png", "/.../palette.png", ".../palette.png",
          "palette.png"}},
        {"Dokumente\\Farben\\liste.txt", {"Dokumente\\Farben\\liste.txt", "...\\Farben\\liste.txt",
                                          "...\\liste.txt", "liste.txt"}},
        {"\\\\Server\\Freigabe\\Quendrix\\farben.ini",
         {"\\\\Server\\Freigabe\\Quendrix\\farben.ini", "\\\\...\\Freigabe\\Quendrix\\farben.ini",
          "\\\\...\\Quendrix\\farben.ini", "\\\\...\\farben.ini", "...\\farben.ini", "farben.ini"}},
        {"D:/Projekte\\Mischmasch/Bild.bmp",
         {"D:/Projekte\\Mischmasch/Bild.bmp", "D:/...\\Mischmasch/Bild.bmp", "D:/.../Bild.bmp", ".../Bild.bmp",
          "Bild.bmp"}},
        {"C:\\Programme\\Quendrix\\", {"C:\\Programme\\Quendrix\\", "C:\\...\\Quendrix\\", "...\\Quendrix\\", "Quendrix\\"}},
        {"C:\\Einstellungen.ini", {"C:\\Einstellungen.ini", "...\\Einstellungen.ini", "Einstellungen.ini"}},
        // A drive without a separator, and a name that ends in one: the name is the
        // bare file name, not the whole path.
        {"C:Bilder/Farben/", {"C:Bilder/Farben/", "C:.../Farben/", ".../Farben/", "Farben/"}},
        {"C:abcdefghijklmnopqrstuvwxyz/", {"C:abcdefghijklmnopqrstuvwxyz/", "abcdefghijklmnopqrstuvwxyz/"}},
    };
    TBitmap b;
    b.SetSize(1, 1);
    TCanvas* c = b.Canvas();
    for (const Case& cs : cases) {
        for (size_t i = 0; i < cs.steps.size(); ++i) {
            const int w = c->TextWidth(cs.steps[i]);
            // Each step must be narrower than the one before, or the table proves nothing.
            if (i + 1 < cs.steps.size()) {
                ASSERT_GT(w, c->TextWidth(cs.steps[i + 1])) << cs.steps[i];
            }
            EXPECT_EQ(MinimizeName(cs.path, c, w), cs.steps[i]) << cs.path << " at " << w;
            const std::string next = cs.steps[std::min(i + 1, cs.steps.size() - 1)];
            EXPECT_EQ(MinimizeName(cs.path, c, w - 1), next) << cs.path << " at " << w - 1;
        }
    }
}

TEST(MinimizeName, TextWithoutADirectoryPartIsReturnedWhole)
{
    TBitmap b;
    b.SetSize(1, 1);
    for (const char* s : {"kestrab4.ini", "C:kestrab4.ini", "Ordner/", "C:\\", "/", ""}) {
        EXPECT_EQ(MinimizeName(s, b.Canvas(), 1), s);
        EXPECT_EQ(MinimizeName(s, b.Canvas(), -5), s);
    }
}

}  // namespace
