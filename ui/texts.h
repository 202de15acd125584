// Every text the program shows, as the Windows-1252 bytes that the "A" calls
// take (é 0xE9, ç 0xE7, î 0xEE). A hex escape runs on over following hex
// digits, so a literal is split right after one that precedes a-f or 0-9.
#pragma once

namespace text {

inline constexpr char kClassName[] = "TAVORIN";
inline constexpr char kWindowTitle[] = "Tavorin 65 Version 1.0";
inline constexpr char kMessageTitle[] = "Tavorin Version 1.0";

// Controls.
inline constexpr char kGroupBox[] = "&Aper\xE7us des Images: ";
inline constexpr char kColour[] = "C&ouleur (3)";
inline constexpr char kMonochrome[] = "&Monochrome (2)";
// The ten blanks put the second heading above the preview.
inline constexpr char kHeadings[] = "Image bitmap (127x63):          Ecran Casio Graph 65 (127x63):";
inline constexpr char kLoadImage[] = "&Charger une Image";
inline constexpr char kCreateCode[] = "Cr&\xE9" "er le CODE";
inline constexpr char kRefresh[] = "&Rafra\xEE" "chir";
inline constexpr char kAbout[] = "&A Propos...";

// Message boxes. Lines are joined by bare line feeds.
inline constexpr char kErrorNoImage[] =
    "Erreur 01:  Vous n'avez pas encore charger d'image !            ";
inline constexpr char kErrorLoad[] = "Erreur 02:  Impossible de charger cette image !";
inline constexpr char kErrorWrite[] = "Erreur 03:  Impossible d'\xE9" "crire le fichier de code !";
inline constexpr char kAboutText[] =
    "     Programm\xE9 par l'\xE9quipe Tavorin, 2026\n"
    "Utilitaire de programmation pour Casio(R) GRAPH 65.             \n"
    "\n"
    "          Casio GRAPH 65 est une propri\xE9t\xE9 de:\n"
    "              CASIO ELECTRONICS CO., LTD.\n"
    "\n"
    "                E-Mail:  tavorin@example.org";

// File dialogs: description, NUL, pattern, NUL for each pair; the literal's
// own NUL closes the list.
inline constexpr char kImageFilter[] = "Image Bitmap (127x63) (*.bmp)\0*.bmp\0";
inline constexpr char kImageExtension[] = "bmp";
inline constexpr char kImageDialogTitle[] = "Charger une image Bitmap";
inline constexpr char kCodeFilter[] =
    "Fichier Texte (*.txt)\0*.txt\0Autre Type de fichier (*.*)\0*.*\0";
inline constexpr char kCodeExtension[] = "txt";
inline constexpr char kCodeDialogTitle[] = "Cr\xE9" "er un fichier texte contenant le code";

static_assert(sizeof kHeadings - 1 == 22 + 10 + 30);
static_assert(sizeof kErrorNoImage - 1 == 64);

}  // namespace text
