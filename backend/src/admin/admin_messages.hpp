/*
 * Holds the French texts of administration as constants grouped by subject. Those with {} are
 * templates whose values are filled in from left to right, so the number and order of the
 * placeholders bind whoever formats them; the others are complete as they stand. The namespace is
 * reopened for several groups but remains one scope, so a name can be defined only once among
 * them.
 */
#pragma once
//! The user-visible texts of the administration area, written once.

namespace zorvel::admin::messages {

// Settings.
inline constexpr const char* NO_SETTING_GIVEN = "Aucun paramètre fourni";
// The setting's name opens the sentence: "volume" gives "volume ne peut pas être nul".
inline constexpr const char* NOT_NULL = "{} ne peut pas être nul";
// In French "positif" includes zero, so the text agrees with the constant's name and does not rule
// out 0.
inline constexpr const char* NOT_NEGATIVE = "{} doit être positif";
// The bounds are part of the text, so a change of range has to be made here as well.
inline constexpr const char* VOLUME_ABOVE_100 = "{} doit être compris entre 0 et 100";
// The accepted codes are spelled out, so a new language means editing this text; the list of
// themes below is filled in instead.
inline constexpr const char* BAD_LANGUAGE = "Langue invalide (attendu 'fr' ou 'en')";
inline constexpr const char* BAD_THEME = "Thème invalide (attendu l'un de : {})";
inline constexpr const char* BAD_ACTIVE_LOGO = "Logo actif invalide (attendu 'default' ou 'custom')";
inline constexpr const char* NO_CUSTOM_LOGO = "Aucun logo personnalisé n'a été importé";
inline constexpr const char* SETTINGS_UPDATED = "Paramètres mis à jour : {}";
inline constexpr const char* DISK_UNREADABLE = "Impossible de lire l'espace disque : {}";
inline constexpr const char* SYSTEM_UNREADABLE = "Impossible de lire l'état du système : {}";

// Logo.
inline constexpr const char* LOGO_TOO_LARGE = "Fichier trop volumineux (10 Mo max)";
inline constexpr const char* LOGO_UNREADABLE = "Image illisible";
inline constexpr const char* LOGO_REJECTED = "Upload de logo rejeté : {}";
inline constexpr const char* LOGO_ACTIVATED = "Logo personnalisé mis à jour et activé";
inline constexpr const char* LOGO_DELETED = "Logo personnalisé supprimé — retour au logo par défaut";

// Display output.
inline constexpr const char* BAD_CHANNEL = "Canal invalide (attendu 'cable' ou 'network')";
inline constexpr const char* BAD_OUTPUT = "Sortie invalide (attendu 'kiosk' ou 'cinema')";
// The slash belongs to the text, so the second value comes without one: "cable" and "kiosk" give
// "Sortie cable basculée sur /kiosk".
inline constexpr const char* OUTPUT_SWITCHED = "Sortie {} basculée sur /{}";

// Deployment profiles.
inline constexpr const char* UPDATE_UNSUPPORTED_DEFAULT =
    "La mise à jour automatique n'est pas encore disponible sur ce profil — téléchargez la dernière version "
    "depuis les releases GitHub du projet ({}).";
// This text and its default, Windows and macOS counterparts each take exactly one value, the place
// of the releases, so one call can format whichever is chosen. The pieces of a literal are joined
// as they are: without the space that ends a piece, two words would run together.
inline constexpr const char* UPDATE_UNSUPPORTED_LINUX =
    "La mise à jour automatique n'est pas encore disponible sur Linux (bureau) — téléchargez et installez le "
    "dernier paquet .deb depuis les releases GitHub du projet ({}) ou mettez à jour via apt.";
inline constexpr const char* UPDATE_UNSUPPORTED_WINDOWS =
    "La mise à jour automatique n'est pas encore disponible sur Windows — téléchargez et exécutez le dernier "
    "installeur depuis les releases GitHub du projet ({}).";
inline constexpr const char* UPDATE_UNSUPPORTED_MACOS =
    "La mise à jour automatique n'est pas encore disponible sur macOS — téléchargez et installez la dernière "
    "version depuis les releases GitHub du projet ({}).";
inline constexpr const char* UNINSTALL_LINUX =
    "Pour désinstaller Zorvel, exécutez dans un terminal : sudo apt remove zorvel (ou utilisez votre logithèque "
    "habituelle).";
inline constexpr const char* UNINSTALL_WINDOWS =
    "Ouvrez « Applications et fonctionnalités » dans les paramètres Windows (ou exécutez le désinstalleur dans le "
    "dossier d'installation de Zorvel) pour retirer l'application.";
// Dragging an application to the Trash does not remove its launch agent, hence the separate step
// for the plist. Its name has to stay that of the agent actually installed.
inline constexpr const char* UNINSTALL_MACOS =
    "Quittez Zorvel (icône de la barre de menus > Quitter), faites glisser Zorvel.app depuis le dossier "
    "Applications vers la Corbeille, puis supprimez ~/Library/LaunchAgents/com.zorvel.app.plist pour désactiver "
    "le lancement automatique.";
// The process only ends itself; something outside must start it again. Each platform's text names
// what is expected to do so, here the tray program or the user's systemd.
inline constexpr const char* EXIT_FOR_RESTART_LINUX =
    "Arrêt du process pour redémarrage (relance attendue de ZorvelTray ou systemd --user).";
inline constexpr const char* EXIT_FOR_RESTART_WINDOWS = "Arrêt du process pour redémarrage (relance attendue de ZorvelTray).";
inline constexpr const char* EXIT_FOR_RESTART_MACOS =
    "Arrêt du process pour redémarrage (relance attendue de ZorvelTray/LaunchAgent).";
inline constexpr const char* UNIT_RESTARTED = "Service {} redémarré";
// Takes the unit, then the cause. The question in brackets hints that the machine may not be one
// where that unit exists.
inline constexpr const char* UNIT_RESTART_FAILED = "Échec du redémarrage de {} (hors environnement cible ?) : {}";
// systemd-run gives the command a transient unit of its own, so that stopping the service does not
// end the uninstall it started.
inline constexpr const char* UNINSTALL_STARTED = "Désinstallation déclenchée (enveloppe systemd-run détachée).";
inline constexpr const char* GIT_PULL_RESULT = "git pull résultat : {}";

}  // namespace zorvel::admin::messages

namespace zorvel::admin::messages {

// Updates that are not trusted.
inline constexpr const char* UPDATE_NO_TRUSTED_KEY =
    "Mise à jour refusée : aucune clé de signature de confiance n'est configurée (update_keyring, "
    "update_signing_keys). La version en cours est conservée.";
// The downloaded version comes first, the one being returned to second; swapped, the text would
// still format but say the opposite.
inline constexpr const char* UPDATE_UNSIGNED =
    "Mise à jour refusée : la version téléchargée ({}) ne porte pas de signature valide d'une clé de confiance. "
    "Retour à la version en cours ({}).";
// For when the return announced by UPDATE_UNSIGNED did not succeed: the version aimed at, then the
// cause.
inline constexpr const char* UPDATE_ROLLBACK_FAILED = "Impossible de revenir à la version {} : {}";

}  // namespace zorvel::admin::messages

namespace zorvel::admin::messages {

// Backup, restore, resets and uninstall.
inline constexpr const char* EXPORT_SQLITE_ONLY = "L'export de sauvegarde n'est supporté que pour SQLite.";
inline constexpr const char* DATABASE_FILE_MISSING = "Fichier de base de données introuvable.";
// A checkpoint moves the committed pages of SQLite's write-ahead log into the main file; a copy of
// that file alone could otherwise miss recent changes. Worded as a warning, not as a refusal.
inline constexpr const char* CHECKPOINT_WARNING = "Avertissement lors du checkpoint WAL avant sauvegarde : {}";
inline constexpr const char* RESTORE_SQLITE_ONLY = "La restauration n'est supportée que pour SQLite.";
inline constexpr const char* RESTORE_EMPTY = "Fichier de sauvegarde vide.";
inline constexpr const char* RESTORE_NOT_ZIP = "Le fichier fourni n'est pas une archive ZIP valide.";
inline constexpr const char* RESTORE_NO_DB_PATH = "Chemin de la base de données introuvable.";
// The entry's name is written out here and in RESTORE_NOT_SQLITE, so renaming it in the archive
// concerns both.
inline constexpr const char* RESTORE_NO_DATABASE = "Archive invalide : database.db manquant.";
inline constexpr const char* RESTORE_NOT_SQLITE = "Le fichier database.db n'est pas une base SQLite valide.";
inline constexpr const char* RESTORE_NO_TABLES = "La base dans l'archive ne contient pas les tables Zorvel.";
inline constexpr const char* RESTORE_VALIDATION_FAILED = "Échec de validation de la base de données : {}";
inline constexpr const char* RESTORE_REPLACE_FAILED = "Erreur lors du remplacement de la base : {}";
inline constexpr const char* RESTORE_CRITICAL = "Erreur critique lors du remplacement de la base de données : {}";
inline constexpr const char* RESTORE_CONFIG_WRITE_FAILED = "Impossible d'écrire config.toml restauré : {}";
inline constexpr const char* RESTORE_CONFIG_UNREADABLE = "Le fichier config.toml de l'archive est illisible : {}";
// Differs from the unreadable case above: the file can be read, but the service could not start
// with what it says.
inline constexpr const char* RESTORE_CONFIG_INVALID = "Le fichier config.toml de l'archive empêcherait le démarrage : {}";
// Promises that this machine's configuration is kept, so it fits only where config.toml has been
// left untouched.
inline constexpr const char* RESTORE_CONFIG_NOT_WRITTEN =
    "config.toml de la sauvegarde non restauré : le dossier {} n'existe pas ou n'est pas accessible en écriture ; "
    "la configuration de cette machine est conservée.";
// The findings of the archive's database, each after RESTORE_VALIDATION_FAILED.
inline constexpr const char* RESTORE_NOT_A_TABLE = "{} n'est pas une table (objet de type {})";
// After its prefix this reads "Échec de validation de la base de données : la table t n'a pas de
// colonne c", hence the small initial and no final period.
inline constexpr const char* RESTORE_MISSING_COLUMN = "la table {} n'a pas de colonne {}";
inline constexpr const char* RESTORE_KEY_DIFFERS = "la colonne {}.{} n'a pas la clé primaire attendue";
// An unknown column is a fault only when it is also mandatory: an insert that does not name it
// would then fail for want of a value.
inline constexpr const char* RESTORE_EXTRA_COLUMN = "la colonne {}.{} est inconnue et obligatoire";
inline constexpr const char* RESTORE_BAD_SETTING = "réglage {} : {}";
inline constexpr const char* RESTORE_NOT_WHOLE = "{} doit être un nombre entier";
// Takes four values: two that point out the entry, then the column, then the path itself in
// brackets.
inline constexpr const char* RESTORE_PATH_OUTSIDE = "{} {}, colonne {} : chemin hors de la bibliothèque ({})";
// Reports a removal rather than a refusal, and carries its own opening instead of following the
// validation prefix.
inline constexpr const char* RESTORE_TRIGGERS_DROPPED = "Restauration : déclencheur(s) étranger(s) retiré(s) de la base de l'archive : {}";
// One text serves exports and restores, because either one keeps the other waiting.
inline constexpr const char* BACKUP_BUSY =
    "Une sauvegarde ou une restauration est déjà en cours. Réessayez quand elle sera terminée.";
inline constexpr const char* RESTORE_ACTIVITY = "Restauration d'une sauvegarde de données";
inline constexpr const char* RESTORE_DONE = "Sauvegarde restaurée avec succès. L'application redémarre...";
// A failed force_reload has a separate text after a restore, a cache reset and a data reset, so
// the message tells which operation it followed.
inline constexpr const char* RELOAD_AFTER_RESTORE_FAILED = "Échec force_reload après restauration : {}";
inline constexpr const char* RESET_MESSAGE =
    "Synchronisation en cours : les écrans vident leur cache et rechargent les nouveaux assets.";
inline constexpr const char* RELOAD_FAILED = "Échec de la diffusion force_reload : {}";
// RESET_DATA_BAD_PHRASE quotes this word, so the two change together. It has no accent:
// "RÉINITIALISER" is a different string.
inline constexpr const char* RESET_DATA_PHRASE = "REINITIALISER";
inline constexpr const char* RESET_DATA_BAD_PHRASE = "Phrase de confirmation incorrecte. Saisissez REINITIALISER.";
inline constexpr const char* RESET_DATA_DB_FAILED = "Erreur lors du reset DB : {}";
inline constexpr const char* RESET_DATA_DB_LOG = "Erreur lors de la remise à zéro de la base de données : {}";
// Concerns a single entry, named first, with the cause after it; RESET_DATA_DIR_FAILED speaks of a
// whole folder.
inline constexpr const char* RESET_DATA_ENTRY_FAILED = "Impossible de supprimer {} lors du reset des données : {}";
inline constexpr const char* RESET_DATA_DIR_FAILED = "Erreur lors du nettoyage du dossier {} : {}";
inline constexpr const char* RESET_DATA_DONE =
    "Remise à zéro des données effectuée. L'application redémarre avec une configuration vierge.";
inline constexpr const char* RELOAD_AFTER_RESET_DATA_FAILED = "Échec force_reload après reset-data : {}";
inline constexpr const char* UNINSTALL_PHRASE = "DESINSTALLER";
// Does not quote the expected word, unlike the data reset, so UNINSTALL_PHRASE can change without
// it.
inline constexpr const char* UNINSTALL_BAD_PHRASE = "Phrase de confirmation incorrecte.";
inline constexpr const char* UNINSTALL_NOT_MANAGED =
    "Cette machine n'est pas une installation gérée (désinstalleur système absent). Depuis un poste de dev, lancez "
    "à la main : sudo ./install.sh --uninstall --purge --purge-data";
// Speaks of the stop as still to come: once the service is down, no answer can reach the page.
inline constexpr const char* UNINSTALL_STARTED_ANSWER =
    "Désinstallation lancée : la machine se remet à zéro, le service va s'arrêter et l'interface deviendra "
    "injoignable.";
inline constexpr const char* UNINSTALL_START_FAILED = "Échec du lancement de la désinstallation : {}";

}  // namespace zorvel::admin::messages

namespace zorvel::admin::messages {

// Updates.
inline constexpr const char* UPDATE_CHECK_OFFLINE = "Vérification GitHub indisponible (mode hors-ligne ou timeout) : {}";
// Close to UPDATE_UNSUPPORTED_DEFAULT but without a placeholder, so it is used unformatted; a
// change of wording concerns both.
inline constexpr const char* UPDATE_APPLY_UNSUPPORTED =
    "La mise à jour automatique n'est pas encore disponible sur ce profil — téléchargez la dernière version depuis "
    "les releases GitHub du projet.";
// Announces work under way, not its result, which is left to the failure texts below.
inline constexpr const char* UPDATE_STARTED = "Téléchargement et application de la mise à jour en cours...";
inline constexpr const char* UPDATE_PIPELINE_START = "Début du processus de mise à jour système...";
inline constexpr const char* UPDATE_RELOAD_FAILED = "Échec broadcast WebSocket lors de la mise à jour : {}";
inline constexpr const char* UPDATE_NOT_APPLICABLE = "Mise à jour non applicable sur ce profil : {}";
inline constexpr const char* UPDATE_FAILED = "Erreur lors de l'application de la mise à jour : {}";
inline constexpr const char* UPDATE_REFUSED_LOG = "Mise à jour refusée : {}";

}  // namespace zorvel::admin::messages

namespace zorvel::admin::messages {

// mDNS publication.
inline constexpr const char* MDNS_UNAVAILABLE =
    "Aucun répondeur mDNS utilisable ({}) : '{}.local' ne sera pas publié par le service.";
// The name is given without ".local", which the text adds. It comes first here, but second in
// MDNS_UNAVAILABLE, after the reason.
inline constexpr const char* MDNS_PUBLISHED = "mDNS : '{}.local' publié ({}:{}, profil {}).";
inline constexpr const char* MDNS_FAILED = "Échec de la publication mDNS ({}.local restera indisponible) : {}";
// Takes only the cause; unlike the other mDNS texts, it does not name the host.
inline constexpr const char* MDNS_STOP_FAILED = "Échec de l'arrêt propre du répondeur mDNS : {}";

}  // namespace zorvel::admin::messages
