#include "ui/shell/tutorial_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "ui/shell/orvan_application.h"

namespace orvan::ui {

namespace {

// Page mark-up: [[Ctrl + 0]] is drawn as a key, {{Lancer ▶}} as a button of the program.
QString render(const QString& source) {
    static const QString key_open = QStringLiteral(
        "<span style=\"background-color:#1b2a33; color:#e8fff6; font-weight:bold;"
        " font-family:monospace;\">&nbsp;");
    static const QString button_open = QStringLiteral(
        "<span style=\"background-color:#0d3b2e; color:#00F5A0; font-weight:bold;\">&nbsp;");
    static const QString close = QStringLiteral("&nbsp;</span>");
    QString out;
    out.reserve(source.size() * 2);
    qsizetype i = 0;
    while (i < source.size()) {
        const bool key = source.mid(i, 2) == QStringLiteral("[[");
        const bool button = source.mid(i, 2) == QStringLiteral("{{");
        if (key || button) {
            const qsizetype end =
                source.indexOf(key ? QStringLiteral("]]") : QStringLiteral("}}"), i + 2);
            if (end > i) {
                out += (key ? key_open : button_open) + source.mid(i + 2, end - i - 2) + close;
                i = end + 2;
                continue;
            }
        }
        out += source[i];
        ++i;
    }
    return out;
}

// French typography: the blank inside guillemets and before « : ; ? ! » never breaks a line.
QString french_spacing(const QString& text) {
    static const QString tight_after = QStringLiteral(":;?!»");
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype i = 0;
    while (i < text.size()) {
        if (!text[i].isSpace()) {
            out += text[i++];
            continue;
        }
        qsizetype j = i;
        while (j < text.size() && text[j].isSpace()) ++j;
        const bool after_open = !out.isEmpty() && out.back() == QChar(0x00AB);
        const bool before_close = j < text.size() && tight_after.contains(text[j]);
        out += (after_open || before_close) ? QStringLiteral("&nbsp;") : text.mid(i, j - i);
        i = j;
    }
    return out;
}

QString page(const char* body_utf8) {
    static const QString head = QStringLiteral(
        "<html><head><style>"
        "h2 { color:#00F5A0; margin-bottom:4px; }"
        "h3 { color:#7fe8c4; margin-top:14px; margin-bottom:2px; }"
        "p, li { line-height:130%; }"
        "td { padding:6px; }"
        "</style></head><body>");
    return head + render(french_spacing(QString::fromUtf8(body_utf8))) +
           QStringLiteral("</body></html>");
}

// The interface tab opens with a small drawing of the main window.
const char* const kInterface = R"(
<h2>🖥️ L’interface d’OrvanThelis</h2>
<p>OrvanThelis rassemble tous vos jeux — Steam, Epic Games, GOG Galaxy, Ubisoft Connect,
Battle.net, Xbox, Rockstar Games, EA/Origin et vos propres programmes — dans une grille de grandes
icônes posée sur votre image de fond et un ciel d’étoiles filantes. Il se pilote à la souris, au
clavier ou à la manette, du bureau comme du canapé. Il s’ouvre en plein écran ; {{⤢ Plein écran}}
ou [[F11]] passent en fenêtre et inversement, [[Échap]] quitte le plein écran.</p>

<table width="100%" cellspacing="3" style="background-color:#06140f;">
<tr><td colspan="2" style="background-color:#0d2a22; color:#e8fff6;">
<b>ORVANTHELIS</b> · 🔎 Rechercher… · Profil · Tri · ↑ · HDR ⏯ · ➕ Ajouter jeux · SteamGrid ·
⚙️ Options</td></tr>
<tr><td width="28%" style="background-color:#0a201a; color:#cfeee2;"><b>Filtres</b><br>
Tous (42)<br>Favoris (5)<br>Steam (20)<br>…<br><br>⤢ Plein écran<br>Fermer OrvanThelis ✖<br>
Éteindre le PC ⏻</td>
<td style="background-color:#081a15; color:#00F5A0;">🎮 🎮 🎮 🎮<br>🎮 🎮 📁 🎮<br>
<span style="color:#cfeee2;">la grille : vos jeux et vos dossiers</span><br><br>
<span style="color:#cfeee2;">Lancer ▶ · Basculer ★ · Supprimer · Sauvegarder · Restaurer ·
Édition · « Prêt. »</span><br><div align="right">📚 Utilisation</div></td></tr>
</table>

<h3>La barre du haut</h3>
<ul>
<li><b>Rechercher (nom/tags/plateforme)…</b> : la grille se filtre à chaque lettre tapée.</li>
<li><b>Profil</b> : ne montre que les jeux d’un profil (« All » les montre tous). Le profil d’un
jeu se choisit à l’ajout ou avec « Éditer ».</li>
<li><b>Tri</b> : Nom (A→Z), Favoris d'abord, Derniers joués, Plus joués, Temps joué, Ajoutés
récemment ; la flèche {{↑}} / {{↓}} inverse l’ordre. Les dossiers passent toujours avant les
jeux.</li>
<li>{{HDR ⏯}} bascule le HDR de Windows (Win + Alt + B) ; un clic droit ouvre les paramètres HDR
de Windows.</li>
<li>{{← Dossier parent}} n’apparaît que dans un dossier et remonte d’un niveau.</li>
<li>{{➕ Ajouter jeux}} ouvre les scans et l’ajout manuel (onglet « Scanner »),
{{SteamGrid}} cherche une icône pour le jeu sélectionné, {{⚙️ Options}} ouvre les réglages.</li>
</ul>

<h3>Une recherche qui pardonne</h3>
<ul>
<li>Le texte est cherché dans le nom, les tags et la plateforme, sans tenir compte des
majuscules. Un tag comme « coop » ou « rpg » suffit pour retrouver toute une famille de jeux.</li>
<li>Plusieurs mots : chaque mot doit se trouver quelque part dans le jeu (« space race »).</li>
<li>Une faute de frappe dans un seul mot est tolérée : « zorab » trouve « Zorba ».</li>
<li>Rien ne correspond dans le dossier affiché ? OrvanThelis montre alors les noms les plus
ressemblants de toute la bibliothèque, quels que soient le dossier et le profil.</li>
</ul>

<h3>Les filtres de la barre latérale</h3>
<p>Les pastilles Tous, Favoris, Steam, Epic, GOG, Ubisoft, Battle.net, Xbox, Rockstar, Origin/EA,
Windows, Custom, Récents (déjà lancés) et Plus joués ne gardent que les jeux correspondants ; le
nombre entre parenthèses compte les jeux de toute la bibliothèque. Les jeux importés par l’API
Steam Web n’ont pas de pastille à eux : ils apparaissent dans « Tous ». Plus bas,
{{Fermer OrvanThelis ✖}} ferme le programme (ou le réduit, selon les options) et
{{Éteindre le PC ⏻}} éteint l’ordinateur après confirmation.</p>

<h3>Le pied de page</h3>
<p>{{Lancer ▶}}, {{Basculer ★}} (favori) et {{Supprimer}} agissent sur la sélection ;
{{Sauvegarder}} enregistre la bibliothèque et ses vignettes dans une archive zip, {{Restaurer}}
remplace la bibliothèque par celle d’une archive ; {{Édition}} modifie un jeu ou toute la
sélection. La ligne d’état, à droite, affiche les messages du programme.</p>

<h3>Zoom et raccourcis</h3>
<p>[[Ctrl + +]] et [[Ctrl + -]] (ou [[Ctrl]] + molette) agrandissent ou réduisent les icônes,
[[Ctrl + 0]] revient à 170 px. [[F1]] affiche tous les raccourcis clavier, [[Ctrl + Alt + X]]
propose d’éteindre le PC, [[Ctrl + Alt + S]] et [[Ctrl + Alt + B]] déclenchent une pluie
d’étoiles filantes. Le zoom, le tri, le profil, la recherche, la pastille active et le thème sont
enregistrés automatiquement et retrouvés au démarrage suivant.</p>
)";

const char* const kScanning = R"(
<h2>🔍 Ajouter des jeux</h2>
<p>Tout part du bouton {{➕ Ajouter jeux}} de la barre du haut.</p>

<h3>Scanner plateformes</h3>
<p>OrvanThelis lit les manifestes, les dossiers et les entrées du registre des clients installés :
Steam, Epic Games, GOG Galaxy, Ubisoft Connect, Battle.net, Xbox (PC), Rockstar Games et
Origin/EA Desktop, ainsi que votre bibliothèque Steam en ligne quand l’API Steam Web est configurée
(onglet « Steam Web API »). Les plateformes visitées se choisissent dans Options › Plateformes.
Pendant le scan, un voile « Analyse… » couvre la fenêtre ; il permet d’annuler.</p>
<p>Les jeux déjà présents dans la bibliothèque (même identifiant ou même commande de lancement)
sont écartés, et un jeu trouvé par plusieurs scanners n’est proposé qu’une fois, de préférence
sous la plateforme de son client.</p>

<h3>Choisir les jeux à ajouter</h3>
<p>La fenêtre de sélection présente les jeux trouvés avec leur nom, leur plateforme, leur commande
et leur profil. Cochez ceux à garder — {{Tout cocher}} et {{Tout décocher}} agissent sur toutes
les lignes, même celles que le champ « Filtre: » masque —, changez au besoin le profil d’un jeu
en modifiant sa cellule, puis validez par OK : les jeux cochés rejoignent la racine de la
bibliothèque.</p>

<h3>Scan dossier(s)</h3>
<p>Choisissez un ou plusieurs dossiers, par exemple celui où vous installez vos jeux : chaque
fichier .exe qu’ils contiennent, à toute profondeur, est examiné. Les installateurs, mises à
jour, redistribuables, outils, éditeurs, serveurs et rapports d’erreur sont écartés ; les jeux
probables sont proposés dans la même fenêtre de sélection, sous la plateforme « Windows ». Un seul
scan peut tourner à la fois.</p>

<h3>Glisser-déposer</h3>
<p>Déposez des fichiers .exe, .lnk, .bat ou .cmd sur la grille : ils entrent aussitôt dans le
dossier affiché, sous la plateforme « Custom », sans fenêtre de sélection et même pendant un
scan. Aucun contrôle de doublon n’est fait : déposez chaque jeu une seule fois.</p>

<h3>Ajout manuel et vérification</h3>
<ul>
<li><b>Ajouter un jeu manuellement…</b> demande le nom du jeu puis l’exécutable, le raccourci ou
l’URL à lancer.</li>
<li><b>Vérifier les chemins…</b> signale les jeux dont l’exécutable a disparu du disque (les
adresses des clients, comme steam://…, ne sont jamais signalées).</li>
<li>Quand le menu Démarrer ou le Bureau change, la ligne d’état le signale : pensez alors à
relancer un scan. Rien n’est rescanné tout seul.</li>
</ul>
)";

const char* const kGames = R"(
<h2>🎮 Jouer et organiser</h2>

<h3>Lancer un jeu</h3>
<p>Double-cliquez sur son icône, appuyez sur [[Entrée]] ou sur {{Lancer ▶}}. Un petit message
« Lancement en cours… » s’affiche ; le jeu part par son client (une adresse steam://… par
exemple), par Windows ou directement depuis son dossier. OrvanThelis reste ouvert, et tant que
le jeu est au premier plan il met ses animations en pause. Chaque lancement est compté et daté : c’est ce que
montrent la pastille « Récents », la pastille et le tri « Plus joués » et le tri « Derniers
joués ». Le temps de jeu (« Temps joué ») est celui fourni à l’import, par exemple par Steam.</p>

<h3>Sélection et favoris</h3>
<p>Un clic sélectionne, [[Ctrl]] + clic ajoute à la sélection. [[F]] ou {{Basculer ★}} met le jeu
en favori ou l’en retire ; [[Suppr]] retire la sélection de la bibliothèque — les fichiers du jeu
ne sont jamais touchés.</p>

<h3>Le menu du clic droit</h3>
<ul>
<li><b>Sur un jeu</b> : Lancer ▶, Basculer ★, Propriétés… (chemin, arguments, lancements, temps
joué, ouverture du dossier, copie de la commande), Éditer (nom, profil, tags, icône),
Changer l'icône…, Icône depuis SteamGridDB…, 🗑️ Désinstaller…, Supprimer et Envoyer vers ▶.</li>
<li><b>Sur un dossier</b> : l’ouvrir, le renommer, changer son icône, y ajouter un jeu, créer un
sous-dossier, y déplacer la sélection, ou le supprimer.</li>
<li><b>Sur le vide</b> : Nouveau dossier… et Ajouter un jeu…. Le menu se termine toujours par
« Raccourcis clavier (F1) ».</li>
</ul>
<p>Un clic droit sur un jeu déjà sélectionné garde toute la sélection : Envoyer vers ▶ déplace
alors tous les jeux sélectionnés.</p>

<h3>Les dossiers</h3>
<p>Rangez vos jeux dans des dossiers, eux-mêmes imbriqués autant que vous voulez : un
double-clic ouvre un dossier, {{← Dossier parent}} en sort. Un dossier ne peut pas être placé
dans lui-même ni dans l’un de ses sous-dossiers ; supprimer un dossier remonte son contenu d’un
niveau, rien n’est perdu.</p>

<h3>Les icônes</h3>
<p>« Changer l'icône… » accepte une image (PNG, JPEG, ICO, WebP), une image animée (GIF, WebP) ou
une courte vidéo (MP4, WebM) ; les icônes animées ne jouent que lorsqu’elles sont visibles. Pour
chaque image fixe, une copie plus nette (et agrandie si l’image est petite) est préparée
automatiquement. « Icône depuis SteamGridDB… »
ouvre la recherche SteamGridDB sur le nom du jeu : un clic droit (ou [[Alt]] + clic) sur une image
en fait l’icône du jeu.</p>

<h3>Éditer, désinstaller, sauvegarder</h3>
<ul>
<li>{{Édition}} › « Éditer (sélection) » donne le même profil ou les mêmes tags à plusieurs jeux
d’un coup.</li>
<li>« 🗑️ Désinstaller… » passe par Steam, Epic Games ou EA pour leurs jeux, indique la marche à
suivre pour Ubisoft Connect et GOG Galaxy, et sinon lance, après confirmation, le désinstalleur
enregistré dans Windows (ou ouvre le dossier du jeu). Vous pouvez ensuite retirer le jeu de la
bibliothèque.</li>
<li>{{Sauvegarder}} et {{Restaurer}} gardent une copie de toute la bibliothèque et de ses
vignettes dans une archive zip.</li>
</ul>
)";

const char* const kOptions = R"(
<h2>⚙️ Les options</h2>
<p>{{⚙️ Options}} ouvre la fenêtre des réglages. Les réglages d’affichage, la luminosité du fond et
la manette s’appliquent aussitôt ; les autres sont enregistrés par OK.</p>

<h3>Général</h3>
<ul>
<li><b>Démarrer OrvanThelis avec Windows</b>.</li>
<li><b>À la fermeture</b> : « fermer complètement », ou « réduire dans la barre des tâches » :
fermer la fenêtre la réduit alors et place une icône dans la zone de notification. Un clic ou un
double-clic sur cette icône rouvre la fenêtre ; son menu propose Restaurer, Options… et Quitter,
qui ferme vraiment le programme.</li>
<li><b>Luminosité du fond</b>, verrouillage et démarrage en plein écran, la liste des raccourcis
clavier, et l’<b>icône</b> de la fenêtre et de la zone de notification (n’importe quelle image
.ico, .png ou .jpg).</li>
</ul>

<h3>Système et affichage</h3>
<ul>
<li><b>Système</b> : le système, le processeur, la carte graphique et la mémoire.</li>
<li><b>Affichage de OrvanThelis</b> : texte sous les icônes, taille des icônes, densité et
alignement de la barre, séparateurs, transparence, animations, échelle de l’interface, contraste
renforcé et focus clavier bien visible. La <b>Maintenance</b> mesure le cache et le nettoie
(journaux, vignettes, doublons d’icônes) sans toucher aux icônes de vos jeux.
« Réinitialiser le logiciel… » demande de taper CONFIRMER et permet d’exporter la configuration
avant.</li>
</ul>

<h3>Plateformes, icônes et médias</h3>
<p><b>Plateformes</b> choisit les clients que « Scanner plateformes » visite et ouvre
« Configurer Steam Web API ». <b>Icônes &amp; Médias</b> réunit les réglages de qualité d’image et
« Dédoublonner les icônes Web… », qui retire les icônes téléchargées en double ou visuellement
identiques en gardant la meilleure copie.</p>

<h3>Manette</h3>
<p>[[F8]] active ou coupe la souris manette, à tout moment, et OrvanThelis s’en souvient au
démarrage suivant. Le stick gauche déplace le pointeur, le stick droit le ralentit pour viser
finement, les gâchettes font défiler, A, B et X font les clics gauche, droit et milieu, la croix
haut et bas zooment la grille ; maintenir A + Y deux secondes coupe ou rétablit la manette.
L’onglet <b>Manette</b> règle la sensibilité, l’accélération, la zone morte, le mode précision,
l’axe Y, le défilement et la fréquence, et s’applique en direct ; par défaut la manette se met
en pause quand un jeu est au premier plan. « Tester maintenant » essaie vos réglages.</p>

<h3>À propos</h3>
<p>Le site, le contact, ce tutoriel et les notes de version.</p>
)";

const char* const kSteam = R"(
<h2>☁️ L’API Steam Web</h2>
<p>Avec l’API Steam Web, OrvanThelis importe <b>tous les jeux de votre compte Steam</b>, même ceux
qui ne sont pas installés, avec votre temps de jeu Steam et leurs icônes. Ils arrivent sous la
plateforme « Steam Web » et se lancent par le client Steam.</p>

<h3>Ce qu’il vous faut</h3>
<ul>
<li>Une <b>clé API Steam</b>, à demander sur la page des clés API du site de la communauté Steam
(connectez-vous, acceptez les conditions, indiquez un nom de domaine — « localhost » convient).
</li>
<li>Votre <b>Steam ID</b> : le nombre à 17 chiffres de votre profil (par exemple
76561198000000000), visible dans l’adresse de votre profil Steam.</li>
<li>Un <b>profil Steam public</b> : sinon Steam refuse de donner la liste des jeux.</li>
</ul>

<h3>Configurer</h3>
<ol>
<li>Options › Plateformes › {{Configurer Steam Web API}}.</li>
<li>Entrez la clé et le Steam ID ; les boutons « Comment obtenir une clé API ? » et « Comment
trouver mon Steam ID ? » rappellent la marche à suivre.</li>
<li>{{Tester la connexion}} vérifie la clé et l’identifiant sans rien enregistrer, puis
{{Sauvegarder}} les garde.</li>
<li>Cochez « Steam (Web API) » dans Plateformes, validez (OK ou « Appliquer maintenant (sans
fermer) »), puis lancez
{{➕ Ajouter jeux}} › « Scanner plateformes ».</li>
</ol>

<h3>Bon à savoir</h3>
<ul>
<li>Les réponses de Steam sont gardées une heure : un nouveau scan dans l’heure est immédiat.
{{Vider le cache}} force une nouvelle lecture.</li>
<li>{{Télécharger les icônes Steam}} récupère d’un coup les icônes de tous vos jeux.</li>
<li>Le délai des requêtes se règle de 5 à 60 secondes.</li>
<li><b>Votre clé est un secret.</b> OrvanThelis ne l’écrit jamais dans ses journaux et la range
dans le magasin d’identifiants sécurisé du système, lié à votre compte utilisateur — jamais en
clair dans son fichier de configuration. Ne la partagez avec personne.</li>
</ul>
)";

}  // namespace

const std::vector<TutorialPage>& tutorial_pages() {
    static const std::vector<TutorialPage> pages{
        {QStringLiteral("🖥️ Interface"), page(kInterface)},
        {QStringLiteral("🔍 Scanner"), page(kScanning)},
        {QStringLiteral("🎮 Jeux"), page(kGames)},
        {QStringLiteral("⚙️ Options"), page(kOptions)},
        {QStringLiteral("☁️ Steam Web API"), page(kSteam)},
    };
    return pages;
}

TutorialDialog::TutorialDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("📚 Tutoriel d’utilisation — OrvanThelis"));
    resize(820, 620);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    for (const TutorialPage& p : tutorial_pages()) {
        auto* text = new QTextBrowser(m_tabs);
        text->setOpenLinks(false);
        text->setHtml(p.html);
        m_tabs->addTab(text, p.title);
    }
    layout->addWidget(m_tabs, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Fermer"));
    connect(buttons, &QDialogButtonBox::rejected, this, guard([this] { reject(); }));
    layout->addWidget(buttons);
}

void show_tutorial(QWidget* parent) {
    TutorialDialog dialog(parent);
    dialog.exec();
}

}  // namespace orvan::ui
