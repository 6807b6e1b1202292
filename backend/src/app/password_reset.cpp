/*
 * Finds the access file through the configured main database, then changes it within one session.
 * Both early exits come before that session is opened: status 1 when the database is not a SQLite
 * file, 0 when there is no access file.
 */
#include "app/password_reset.hpp"

#include "access/access_store.hpp"
#include "core/config/load_settings.hpp"
#include "core/db/engine.hpp"
#include "core/db/session.hpp"

namespace zorvel::app {

int reset_password(const config::LoadContext& context, std::ostream& out) {
    const auto settings = config::load_settings(context);
    const auto database = settings->sqlite_path();
    if (!database) {
        out << "La base de données n'est pas un fichier SQLite : rien à réinitialiser.\n";
        return 1;
    }
    const auto file = access::access_database_file(*database);
    if (!std::filesystem::exists(file)) {
        out << "Le contrôle d'accès n'a jamais été activé sur cette machine (" << file.string() << ").\n";
        return 0;
    }
    db::Session session(db::Engine::create("sqlite:///" + file.string(), db::EngineOptions{.keep = 1, .overflow = 0}));
    // The tables come first because the two calls below work on them.
    access::create_access_tables(session);
    access::write_access_config(session, {false, ""});
    access::delete_all_sessions(session);
    // One commit after both changes; the success text is printed only once it has returned.
    session.commit();
    out << "Contrôle d'accès désactivé et sessions fermées (" << file.string() << ").\n"
        << "Redémarrez le service, puis choisissez un nouveau mot de passe dans Réglages > Accès.\n"
        << "Les appareils associés le restent.\n";
    return 0;
}

}  // namespace zorvel::app
