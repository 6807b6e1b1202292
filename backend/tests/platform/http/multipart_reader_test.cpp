#include "platform/http/multipart_reader.hpp"

#include <gtest/gtest.h>

#include <cerrno>

using namespace zorvel::http;

// A full volume is told apart from any other write failure: the client may send the same file
// again once space is freed.
TEST(MultipartReader, SpoolFailuresTellAFullDiskApart) {
    struct Case {
        int error_number;
        int status;
        std::string detail;
    };
    const Case cases[] = {
        {ENOSPC, 507, "Espace disque insuffisant pour recevoir le fichier"},
        {EDQUOT, 507, "Espace disque insuffisant pour recevoir le fichier"},
        {EIO, 500, "Réception du fichier impossible : écriture refusée"},
        {EACCES, 500, "Réception du fichier impossible : écriture refusée"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error_number);
        const auto r = spool_failure_response(SpoolWriteError("écriture refusée", c.error_number));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(nlohmann::json::parse(r.body)["detail"], c.detail);
    }
}
