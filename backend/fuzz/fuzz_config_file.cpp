// config.toml: a file an installer or a person edits, read at every start. A malformed file is
// reported and ignored; a value of the wrong type is refused by config::Error naming the field.
// Nothing else may escape, or the service would not start after a careless edit.
#include "fuzz_input.hpp"

#include "core/config/config_file.hpp"
#include "core/config/load_settings.hpp"

#include <unistd.h>

namespace {

// An installation root of our own whose data root exists, so that loading has nothing to create.
const std::filesystem::path& root() {
    static const std::filesystem::path made = [] {
        char pattern[] = "/tmp/zorvel-fuzz-config-XXXXXX";
        std::filesystem::path dir = ::mkdtemp(pattern);
        std::filesystem::create_directories(dir / "data");
        return dir;
    }();
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const zorvel::fuzz::MemoryFile file(zorvel::fuzz::as_text(data, size));
    zorvel::config::read_config_file(file.path());

    zorvel::config::LoadContext context;
    context.root_dir = root();
    context.os = "linux";
    context.getenv = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
    context.home = root();
    context.is_writable = [](const std::filesystem::path&) { return true; };
    context.system_config_file = file.path();
    try {
        zorvel::config::load_settings(context);
    } catch (const zorvel::config::Error&) {
    }
    return 0;
}
