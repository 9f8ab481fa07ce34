#pragma once

#include <optional>
#include <string>

// A throwaway PostgreSQL cluster for tests: initdb into a fresh temporary folder, the server
// listening only on a Unix socket in that folder, trust authentication, superuser "quendrix".
// Run as root, the cluster runs as the unprivileged "postgres" user (or "nobody"). Stopped and
// removed with its folder when the object goes. Use from one thread.
class CPostgresCluster {
 public:
  // Creates and starts the cluster; Error() says why when it could not (no PostgreSQL
  // binaries found, initdb or the start failed).
  // Durable: every commit waits for the disk, as on a line's server (for benchmarks); the
  // tests leave it off, which saves them the flushes and changes nothing they check.
  enum class Commits { Fast, Durable };
  // LoopbackTls: the server also listens on 127.0.0.1 (on a free port) and speaks TLS there,
  // with a certificate for the name "localhost" signed by a CA made for this cluster alone.
  enum class Transport { Socket, LoopbackTls };
  explicit CPostgresCluster(Commits commits = Commits::Fast, Transport transport = Transport::Socket);
  ~CPostgresCluster();
  CPostgresCluster(const CPostgresCluster&) = delete;
  CPostgresCluster& operator=(const CPostgresCluster&) = delete;

  // Empty while the cluster is usable; a query that fails (a refusal a test provokes, too)
  // sets it until the next one succeeds.
  const std::string& Error() const { return error_; }

  // Stops the server (fast shutdown: connections are cut) and starts it again on the same
  // socket; false with Error() set when pg_ctl fails.
  bool Stop();
  bool Start();

  // A libpq URI for a database of this cluster: postgresql:///NAME?host=FOLDER&port=PORT&user=USER,
  // the superuser unless another role is named (trust lets any role in over the socket).
  std::string Uri(const std::string& database, const std::string& user = {}) const;
  // With LoopbackTls: the port on 127.0.0.1, and the file of the CA that signed the server's
  // certificate (for sslrootcert).
  int Port() const { return port_; }
  std::string RootCertificate() const { return folder_ + "/ca.crt"; }
  // Creates a database; false with Error() set when it cannot.
  bool CreateDatabase(const std::string& name);
  // Creates a login role of that name, without any right, unless it is there already; false
  // with Error() set when it cannot.
  bool CreateLogin(const std::string& name);
  // Runs `sql` on the database as the superuser, or as `user` when one is named; the first
  // column of the first row (empty text for a command or no row), nothing when the statement
  // fails (Error() says why).
  std::optional<std::string> Query(const std::string& database, const std::string& sql, const std::string& user = {});

 private:
  bool Run(const std::string& command);
  // The CA, and the server's key and certificate for "localhost", in the cluster's folder.
  bool MakeCertificates();

  std::string folder_;  // the socket's folder, holding data/ and the server's log
  std::string binDir_;
  std::string runAs_;  // prefix that runs a command as the cluster's owner, empty when not root
  std::string error_;
  bool running_ = false;
  Commits commits_;
  Transport transport_;
  int port_;
};
