#include "access/access_attach.hpp"

#include "access/access_routes.hpp"

namespace zorvel::access {

void attach_access(core::Assembly& assembly, std::shared_ptr<AccessContext> context) {
    add_access_routes(assembly.group("access"), context);
    // Before the first request: until the file is read, the registry would say "off".
    assembly.on_start("load_access", core::StepThread::workers, [context] { context->load(); });
}

}  // namespace zorvel::access
