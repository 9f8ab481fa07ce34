/*
 * Builds a private PostgreSQL cluster for one test and talks to it. The constructor finds the
 * server programs, makes a temporary folder, runs initdb, makes a CA and server certificate when
 * TLS is asked for, and starts the server. Every shell command goes through Run, which adds the
 * run-as prefix when needed and turns a failure into error_, so a failed step stops the chain and
 * leaves Error() set. Query, CreateLogin and CreateDatabase each open a fresh libpq connection to
 * the socket in the folder.
 */
#include "support/PostgresCluster.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The role initdb makes the superuser, and the user that Uri and Query fall back to when none is
// named.
constexpr const char* kSuperuser = "quendrix";
// The socket's name only: the folder is the test's own, so no two clusters share it.
constexpr int kSocketPort = 5432;

// Wraps text in single quotes for the shell, closing and reopening them around each embedded
// quote, so a'b becomes 'a'\''b'.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The newest PostgreSQL under /usr/lib/postgresql, 15 when it is there.
std::string FindBinDir() {
  namespace fs = std::filesystem;
  const fs::path root = "/usr/lib/postgresql";
  if (fs::exists(root / "15/bin/pg_ctl")) return (root / "15/bin").string();
  std::error_code error;
  int newest = -1;
  // A missing root leaves the loop empty through the error code, and the empty answer is reported
  // by the constructor; with 13 and 16 installed and no 15, 16 is chosen.
  for (const auto& entry : fs::directory_iterator(root, error)) {
    const std::string name = entry.path().filename().string();
    // atoi reads a leading number, so "16" gives 16 and a name without digits gives 0.
    const int version = std::atoi(name.c_str());
    if (version > newest && fs::exists(entry.path() / "bin/pg_ctl")) newest = version;
  }
  return newest < 0 ? std::string() : (root / std::to_string(newest) / "bin").string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A loopback port nobody listens on now (the kernel's choice for port 0).
int FreeLoopbackPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // Stays 0 when the socket, bind or getsockname fails; with port 0 in the address, getsockname
  // reads back the port the kernel picked.
  int port = 0;
  if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  if (probe >= 0) close(probe);
  return port;
}

}  // namespace

// Each failing step sets error_ and returns early, so Start runs only when every step before it
// succeeded, and running_ stays false otherwise.
CPostgresCluster::CPostgresCluster(Commits commits, Transport transport)
    : commits_(commits),
      transport_(transport),
      port_(transport == Transport::LoopbackTls ? FreeLoopbackPort() : kSocketPort) {
  binDir_ = FindBinDir();
  if (binDir_.empty()) {
    error_ = "PostgreSQL's server programs were not found under /usr/lib/postgresql: install the postgresql package";
    return;
  }
  // mkdtemp replaces the six X's in place, so folder holds the created path afterwards.
  char folder[] = "/tmp/quendrix-pg-XXXXXX";
  if (!mkdtemp(folder)) {
    error_ = "cannot create a folder for the PostgreSQL cluster";
    return;
  }
  folder_ = folder;
  if (geteuid() == 0) {
    // The server refuses to run as root.
    const passwd* owner = getpwnam("postgres");
    if (!owner) owner = getpwnam("nobody");
    // The folder is handed over because initdb, openssl and the server all run as that user and
    // write into it.
    if (!owner || chown(folder, owner->pw_uid, owner->pw_gid) != 0) {
      error_ = "cannot hand the cluster's folder to an unprivileged user";
      return;
    }
    // Run puts this prefix before every later command, including initdb below and the stop in the
    // destructor.
    runAs_ = "runuser -u " + std::string(owner->pw_name) + " -- ";
  }
  // Trust authentication lets any role connect without a password, and --no-sync skips initdb's
  // flush to disk.
  if (!Run(binDir_ + "/initdb -D " + Quoted(folder_ + "/data") + " -U " + kSuperuser +
           " -A trust -E UTF8 --locale=C --no-sync")) {
    return;
  }
  if (transport_ == Transport::LoopbackTls && !MakeCertificates()) return;
  Start();
}

CPostgresCluster::~CPostgresCluster() {
  // Immediate mode stops without waiting for clients; the stop is skipped when the server never
  // started or was stopped, and the folder is removed either way.
  if (running_) Run(binDir_ + "/pg_ctl -D " + Quoted(folder_ + "/data") + " -m immediate -w stop");
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

bool CPostgresCluster::Run(const std::string& command) {
  const std::string output = folder_ + "/command.log";
  // Both output streams go to command.log in the folder, which is read back only on failure for
  // the message; a success leaves error_ as it was.
  const std::string line = runAs_ + command + " > " + Quoted(output) + " 2>&1";
  if (std::system(line.c_str()) == 0) return true;
  error_ = "\"" + command + "\" failed: " + ReadFile(output);
  return false;
}

bool CPostgresCluster::MakeCertificates() {
  // Made by the cluster's owner: the server refuses a key file that others can read.
  const std::string out = " -out " + Quoted(folder_ + "/");
  // Quoted(folder_ + "/") ends in a closing quote, and the file name written right after it joins
  // the same shell word, as in '/tmp/quendrix-pg-abc/'ca.key.
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + Quoted(folder_ + "/");
  std::ofstream(folder_ + "/server.ext") << "subjectAltName=DNS:localhost\n";
  // The && chain stops at the first failing openssl call, whose message Run has put in error_; the
  // CA comes first because its key signs the server certificate, and server.ext gives that
  // certificate the name localhost.
  return Run("openssl req -x509 -days 2 -subj /CN=quendrix-test-ca" + key + "ca.key" + out + "ca.crt") &&
         Run("openssl req -subj /CN=localhost" + key + "server.key" + out + "server.csr") &&
         Run("openssl x509 -req -days 2 -in " + Quoted(folder_ + "/server.csr") + " -CA " + Quoted(RootCertificate()) +
             " -CAkey " + Quoted(folder_ + "/ca.key") + " -CAcreateserial -extfile " + Quoted(folder_ + "/server.ext") +
             out + "server.crt");
}

bool CPostgresCluster::Start() {
  // With the Socket transport, an empty listen_addresses means no TCP at all, so the port only
  // names the socket file in the folder given by -k.
  const std::string listen = transport_ == Transport::LoopbackTls
                                 ? " -c listen_addresses=127.0.0.1 -c ssl=on -c ssl_cert_file=" + folder_ +
                                       "/server.crt -c ssl_key_file=" + folder_ + "/server.key"
                                 : " -c listen_addresses=''";
  // The whole option string becomes one quoted -o argument, so Quoted escapes the quotes inside
  // it.
  const std::string options = "-k " + folder_ + listen + " -p " + std::to_string(port_) +
                              (commits_ == Commits::Fast ? " -c fsync=off" : "") +
                              " -c max_connections=40 -c shared_buffers=16MB";
  // -w makes pg_ctl wait until the server accepts connections, so running_ being true means
  // queries can start.
  running_ = Run(binDir_ + "/pg_ctl -D " + Quoted(folder_ + "/data") + " -l " + Quoted(folder_ + "/server.log") +
                 " -w -o " + Quoted(options) + " start");
  return running_;
}

bool CPostgresCluster::Stop() {
  if (!Run(binDir_ + "/pg_ctl -D " + Quoted(folder_ + "/data") + " -m fast -w stop")) return false;
  // running_ stays true when the stop fails, so the destructor still makes its own attempt.
  running_ = false;
  return true;
}

std::string CPostgresCluster::Uri(const std::string& database, const std::string& user) const {
  // A host that is a directory path makes libpq connect over the Unix socket there, with the port
  // choosing the socket file.
  return "postgresql:///" + database + "?host=" + folder_ + "&port=" + std::to_string(port_) +
         "&user=" + (user.empty() ? kSuperuser : user);
}

bool CPostgresCluster::CreateLogin(const std::string& name) {
  // The DO block checks pg_roles first, so an existing role counts as success; the double quotes
  // in CREATE ROLE keep the name's case.
  return Query("postgres", "DO $$ BEGIN IF NOT EXISTS(SELECT 1 FROM pg_roles WHERE rolname = '" + name +
                               "') THEN CREATE ROLE \"" + name + "\" LOGIN; END IF; END $$")
      .has_value();
}

bool CPostgresCluster::CreateDatabase(const std::string& name) {
  // The double quotes keep the name's case.
  return Query("postgres", "CREATE DATABASE \"" + name + "\"").has_value();
}

std::optional<std::string> CPostgresCluster::Query(const std::string& database, const std::string& sql,
                                                   const std::string& user) {
  PGconn* connection = PQconnectdb(("dbname=" + database + " host=" + folder_ + " port=" + std::to_string(port_) +
                                    " user=" + (user.empty() ? kSuperuser : user))
                                       .c_str());
  std::optional<std::string> answer;
  if (PQstatus(connection) != CONNECTION_OK) {
    error_ = PQerrorMessage(connection);
  } else {
    PGresult* result = PQexec(connection, sql.c_str());
    const auto status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
      // Answers the first column of the first row, or "" for a command or an empty result; any
      // success clears error_.
      answer = PQntuples(result) > 0 && PQnfields(result) > 0 ? PQgetvalue(result, 0, 0) : "";
      error_.clear();
    } else {
      error_ = PQresultErrorMessage(result);
    }
    PQclear(result);
  }
  // PQfinish runs after a failed connection too, since libpq still allocated the connection
  // object.
  PQfinish(connection);
  return answer;
}
