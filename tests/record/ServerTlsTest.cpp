/*
 * Checks against a real PostgreSQL cluster, reached over TLS on loopback, that sslmode=verify-full
 * opens a production record only when the certificate chains to the given root and names the host
 * in the URI. An unrelated CA and a mismatched host name at the server's own address must each be
 * refused with an error holding the expected text. The matching URI and an unverified
 * sslmode=require URI must both open without a network caution.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "record/ProductionRecord.h"
#include "support/PostgresCluster.h"
#include "support/TempDir.h"

namespace {

using record::OpenMode;
using record::OpenProductionRecord;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;

// sslmode=verify-full opens the record only on the server whose certificate a trusted CA
// signed for the name the URI gives; a loopback connection needs no caution about its
// transport either way.
TEST(ServerTls, VerifyFullOpensOnlyTheServerItsCertificateNames) {
  CPostgresCluster cluster(CPostgresCluster::Commits::Fast, CPostgresCluster::Transport::LoopbackTls);
  ASSERT_EQ(cluster.Error(), "");
  ASSERT_TRUE(cluster.CreateDatabase("line3")) << cluster.Error();
  TempDir dir;
  const std::string strangerCa = dir.File("stranger.crt");
  // Makes a self-signed certificate on the spot; as a root it signed nothing the server holds, so
  // verification against it must fail.
  ASSERT_EQ(std::system(("openssl req -x509 -days 2 -subj /CN=stranger -newkey ec -pkeyopt "
                         "ec_paramgen_curve:prime256v1 -nodes -keyout " +
                         dir.File("stranger.key") + " -out " + strangerCa + " 2>/dev/null")
                            .c_str()),
            0);

  const std::string server = "postgresql://quendrix@localhost:" + std::to_string(cluster.Port()) + "/line3";
  const std::string trusted = "&sslrootcert=" + cluster.RootCertificate();
  struct Case {
    const char* Name;
    std::string Uri;
    const char* Refusal;  // empty when the record opens
  };
  // The third case reaches the same server through hostaddr, while the certificate is checked
  // against line3.invalid, a name it was not issued for.
  const Case cases[] = {
      {"its CA, its name", server + "?sslmode=verify-full" + trusted, ""},
      {"another CA", server + "?sslmode=verify-full&sslrootcert=" + strangerCa, "certificate verify failed"},
      {"another name at its address",
       "postgresql://quendrix@line3.invalid:" + std::to_string(cluster.Port()) +
           "/line3?hostaddr=127.0.0.1&sslmode=verify-full" + trusted,
       "does not match host name"},
      {"TLS unchecked on loopback", server + "?sslmode=require", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto opened = OpenProductionRecord(c.Uri, "station-1", OpenMode::ReadWrite);
    if (*c.Refusal) {
      EXPECT_FALSE(opened.Record);
      EXPECT_THAT(opened.Error, HasSubstr(c.Refusal));
    } else {
      ASSERT_TRUE(opened.Record) << opened.Error;
      // Both cases that open use a loopback host, so neither may carry a caution about the
      // network.
      EXPECT_THAT(opened.Record->Cautions(), Each(Not(HasSubstr("reached over the network"))));
    }
  }
}

}  // namespace
