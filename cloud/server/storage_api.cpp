/*
 * Serves stored objects, each kept as a row in storage.objects and a file under the storage
 * directory. The database decides who may do what: uploads, deletions and visibility checks run
 * through as_caller() with the caller's role and claims, and the file is served, replaced or
 * removed only after that succeeds. Signed links carry a token that create_signed() issues and
 * signed_download() checks against the current row. Both kinds of download end in serve_file(),
 * which checks no permission itself. handle_storage() picks the operation from path and method.
 */
#include "storage_api.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "api_common.hpp"
#include "crypto.hpp"

namespace cloud {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The status goes out twice, as the HTTP status and as text in the body, for example "404".
Response storage_error(int status, const std::string& error, const std::string& message) {
    return Response::json(status, json{{"statusCode", std::to_string(status)}, {"error", error}, {"message", message}});
}

// Maps SQLSTATE codes to answers: a denied privilege gives 403, a duplicate key 409, and values
// that break a constraint or cannot be converted 400. upload() also makes errors with such codes
// itself, so they take the same way. Anything else is logged and answered without the database's
// own text.
Response from_pg(const PgError& e) {
    if (e.sqlstate == "42501") return storage_error(403, "Unauthorized", "new row violates row-level security policy");
    if (e.sqlstate == "23505") return storage_error(409, "Duplicate", "The resource already exists");
    if (e.sqlstate == "23514" || e.sqlstate == "22P02" || e.sqlstate == "23503" || e.sqlstate == "22021")
        return storage_error(400, "InvalidKey", "Invalid key");
    // An error without a code did not come from the server as a failed statement, so it counts as
    // a lost connection.
    if (e.sqlstate.empty()) return storage_error(503, "DatabaseError", "The database is unreachable.");
    std::fprintf(stderr, "[storage] database error %s: %s\n", e.sqlstate.c_str(), e.message.c_str());
    return storage_error(500, "DatabaseError", "The storage service failed.");
}

// The bucket becomes a directory name, so a slash, "." and ".." must not pass.
bool safe_bucket(const std::string& b) {
    if (b.empty() || b.size() > 100) return false;
    for (unsigned char c : b)
        if (!(std::isalnum(c) || c == '-' || c == '_' || c == '.')) return false;
    return b != "." && b != "..";
}

// The prefix gives links a key of their own: a link token does not verify under the plain secret,
// and an API key signed with that secret does not open a link.
std::string storage_key(const std::string& secret) { return sha256_hex("selvane-storage-url:" + secret); }

// Joins without checking. Bucket and name must have passed safe_bucket() and safe_object_name(),
// since an absolute name would replace the whole path.
fs::path object_path(const Services& s, const std::string& bucket, const std::string& name) {
    return fs::path(s.cfg.storage_dir) / bucket / name;
}

// Splits "<bucket>/<name>".
bool split_bucket(const std::string& rest, std::string& bucket, std::string& name) {
    // Cuts at the first slash, so "docs/a/b.txt" gives "docs" and "a/b.txt". Both outputs may be
    // written even when the answer is false, so callers use them only after true.
    auto slash = rest.find('/');
    if (slash == std::string::npos) return false;
    bucket = rest.substr(0, slash);
    name = rest.substr(slash + 1);
    return safe_bucket(bucket) && safe_object_name(name);
}

// Yields the caller or a finished refusal. A valid anonymous key is refused as well, so row
// policies here are asked only for the other roles.
std::variant<Caller, Response> signed_in(const Request& req, const Services& s) {
    auto c = caller_from(req, s.cfg);
    if (!c) return storage_error(400, "InvalidJWT", c.err());
    if (c->role == "anon") return storage_error(403, "Unauthorized", "Sign in to use stored files.");
    return *c;
}

// Runs `body` in a transaction under the caller's role and claims, which is what makes the row
// policies apply. The int only marks success; `body` hands its results out through captured
// variables. Callers must look for the Response before using them.
template <class F>
std::variant<int, Response> as_caller(Services& s, const Caller& who, F&& body) {
    auto lease = s.pool.acquire();
    if (auto* msg = std::get_if<std::string>(&lease)) return storage_error(503, "DatabaseError", *msg);
    auto& conn = std::get<PgPool::Lease>(lease);
    auto r = in_request_tx(*conn, who.role, who.claims_json, body);
    if (auto* e = std::get_if<PgError>(&r)) return from_pg(*e);
    return 0;
}

// The order protects the stored file: the row is written first, which tests permission, then the
// bytes go to a temporary file inside the transaction, and only after its success does that file
// take the final name.
Response upload(const Request& req, Services& s, const std::string& bucket, const std::string& name) {
    auto who = signed_in(req, s);
    if (auto* r = std::get_if<Response>(&who)) return *r;
    auto& caller = std::get<Caller>(who);
    std::string ctype = req.header("content-type");
    std::string bytes;
    std::string mime = ctype.empty() ? "application/octet-stream" : ctype;
    if (lower(ctype).rfind("multipart/form-data", 0) == 0) {
        // In a form upload the type comes from the file's own part, because the request header
        // only describes the form.
        auto f = multipart_file(req.body, ctype);
        if (!f) return storage_error(400, "InvalidRequest", "The upload holds no file.");
        bytes = std::move(f->bytes);
        mime = f->content_type.empty() ? "application/octet-stream" : f->content_type;
    } else {
        bytes = req.body;
    }
    // The type is served back as a header: keep it to a plain token of printable characters.
    bool printable = mime.size() <= 200;
    // One control or non-ASCII byte is enough to give up the whole type; a line break in it would
    // otherwise end up inside a response header.
    for (unsigned char ch : mime) printable = printable && ch >= 0x20 && ch < 0x7f;
    if (!printable) mime = "application/octet-stream";
    bool upsert = req.method == "PUT" || lower(req.header("x-upsert")) == "true";
    // The quotes are part of the stored ETag, so serve_file() can send it unchanged. The tag
    // depends only on the bytes: the same content gives the same tag.
    json meta{{"mimetype", mime},
              {"size", bytes.size()},
              {"cacheControl", req.header("cache-control").empty() ? "max-age=3600" : req.header("cache-control")},
              {"eTag", "\"" + sha256_hex(bytes).substr(0, 32) + "\""}};
    fs::path final_path = object_path(s, bucket, name);
    fs::path tmp = final_path;
    // The temporary file lies in the same directory as the target, so the rename stays within one
    // file system. The random suffix keeps parallel uploads of one object apart, and
    // safe_object_name() refuses names with this marker, so no object can collide with it.
    tmp += ".upload-" + random_hex(6);
    std::string id;
    bool too_large = false;
    auto r = as_caller(s, caller, [&](PgConn& c) -> pg_result<int> {
        auto lim = c.exec("SELECT file_size_limit FROM storage.buckets WHERE id = $1", {bucket});
        if (auto* e = std::get_if<PgError>(&lim)) return *e;
        auto& lr = std::get<PgRows>(lim);
        // from_pg() turns this code into a 400, the same answer as for a malformed key.
        if (lr.rows() == 0) return PgError{"23503", "Bucket not found", "", ""};
        // A null limit means no limit, and an object of exactly the limit still passes.
        if (!lr.null(0, 0) && static_cast<long long>(bytes.size()) > std::stoll(lr.get(0, 0))) {
            // The flag carries the reason out of the transaction, since from_pg() would turn this
            // code into a general 500.
            too_large = true;
            return PgError{"54000", "too large", "", ""};
        }
        std::string sql = "INSERT INTO storage.objects (bucket_id, name, metadata) VALUES ($1, $2, $3::jsonb)";
        // PUT changes an existing row only. POST inserts, and an existing object then gives a
        // duplicate error unless x-upsert asks to overwrite it.
        if (req.method == "PUT")
            sql = "UPDATE storage.objects SET metadata = $3::jsonb WHERE bucket_id = $1 AND name = $2";
        else if (upsert)
            sql += " ON CONFLICT (bucket_id, name) DO UPDATE SET metadata = EXCLUDED.metadata";
        auto w = c.exec(sql + " RETURNING id::text", {bucket, name, meta.dump()});
        if (auto* e = std::get_if<PgError>(&w)) return *e;
        auto& wr = std::get<PgRows>(w);
        // With PUT this covers both a missing object and one the policies keep from the caller;
        // the answer does not tell them apart.
        if (wr.rows() == 0) return PgError{"42501", "not found or not allowed", "", ""};
        id = wr.get(0, 0);
        // The row is allowed: write the bytes before the commit makes it visible.
        std::error_code ec;
        // The error is not read here: without the directory the stream below fails to open, and
        // the check after close() catches it.
        fs::create_directories(final_path.parent_path(), ec);
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk shows in the stream state before the
        // transaction is allowed to succeed.
        out.close();
        if (!out) return PgError{"58030", "could not write the file", "", ""};
        return 0;
    });
    if (auto* resp = std::get_if<Response>(&r)) {
        std::error_code ec;
        // Also covers a failure after the bytes were written. Removing a file that was never
        // created does no harm.
        fs::remove(tmp, ec);
        if (too_large) return storage_error(413, "Payload too large", "The object exceeded the maximum allowed size");
        return *resp;
    }
    std::error_code ec;
    // Replaces the old file in one step, so a reader opening the path finds either the old bytes
    // or the new ones.
    fs::rename(tmp, final_path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        std::fprintf(stderr, "[storage] could not place an uploaded file\n");
        return storage_error(500, "InternalError", "The file could not be stored.");
    }
    return Response::json(200, json{{"Key", bucket + "/" + name}, {"Id", id}});
}

// The longest life of a signed link: what the app asks for (an hour).
constexpr long long kMaxSignedLinkSeconds = 3600;

// A signed link names its signer and the object's version: it serves only
// while the signer may still read the object, and only the bytes it was made
// for (an object stored again at the same path is another version).
// One stored version of an object: its id and the time it was last written.
std::string object_version_sql() { return "id::text || '@' || to_char(updated_at, 'YYYYMMDDHH24MISSUS')"; }

// The token ties the link to one object path, one signer and one version. The result is relative
// to the storage API, such as "/object/sign/docs/a.txt?token=...", and its path leads back to
// signed_download().
std::string sign_url(const Services& s, const Caller& signer, const std::string& bucket, const std::string& name,
                     const std::string& version, long long expires_in) {
    long long now = unix_now();
    std::string token = jwt_sign(json{{"url", bucket + "/" + name},
                                      {"sub", signer.user_id},
                                      {"role", signer.role},
                                      {"ver", version},
                                      {"iat", now},
                                      {"exp", now + expires_in}},
                                 storage_key(s.cfg.jwt_secret));
    // The client URI-encodes this itself, so the name goes in as stored.
    return "/object/sign/" + bucket + "/" + name + "?token=" + token;
}

Response create_signed(const Request& req, Services& s, const std::string& rest) {
    auto who = signed_in(req, s);
    if (auto* r = std::get_if<Response>(&who)) return *r;
    auto body = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
    if (!body.is_object()) return storage_error(400, "InvalidRequest", "The body must be a JSON object.");
    // A missing expiresIn becomes 0 and is refused by the range check, so there is no default
    // lifetime.
    long long expires = body.value("expiresIn", 0LL);
    if (expires <= 0 || expires > kMaxSignedLinkSeconds)
        return storage_error(400, "InvalidRequest", "expiresIn must be a number of seconds from 1 to 3600.");
    std::vector<std::string> names;
    std::string bucket;
    // "docs/a.txt" asks for one link, while "docs" alone asks for a batch whose names are in the
    // body.
    bool many = rest.find('/') == std::string::npos;
    if (many) {
        bucket = rest;
        if (!safe_bucket(bucket) || !body.contains("paths") || !body["paths"].is_array())
            return storage_error(400, "InvalidRequest", "paths must be a list.");
        // Entries that are not strings are dropped and get no entry in the answer. The names are
        // not checked yet; that happens when the links are made.
        for (auto& p : body["paths"])
            if (p.is_string()) names.push_back(p.get<std::string>());
    } else {
        std::string name;
        if (!split_bucket(rest, bucket, name)) return storage_error(400, "InvalidKey", "Invalid key");
        names.push_back(name);
    }
    std::map<std::string, std::string> visible;  // name -> version
    const Caller& signer = std::get<Caller>(who);
    auto r = as_caller(s, signer, [&](PgConn& c) -> pg_result<int> {
        // The names travel as one JSON parameter, so the statement stays the same for a list of
        // any length and no name becomes part of the SQL text.
        json arr = names;
        auto q = c.exec("SELECT name, " + object_version_sql() +
                            " FROM storage.objects WHERE bucket_id = $1 AND name = ANY(SELECT json_array_elements_text($2::json))",
                        {bucket, arr.dump()});
        if (auto* e = std::get_if<PgError>(&q)) return *e;
        auto& rows = std::get<PgRows>(q);
        // Only rows the caller may read come back, so absence from this map means missing or
        // forbidden alike.
        for (int i = 0; i < rows.rows(); ++i) visible[rows.get(i, 0)] = rows.get(i, 1);
        return 0;
    });
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    auto seen = [&](const std::string& n) { return visible.count(n) > 0; };
    if (!many) {
        if (!seen(names[0])) return storage_error(404, "not_found", "Object not found");
        return Response::json(200, json{{"signedURL", sign_url(s, signer, bucket, names[0], visible[names[0]], expires)}});
    }
    json out = json::array();
    // A batch answers 200 even if some names fail; each failure sits in its own entry. Walking the
    // requested names, not the rows, keeps their order and repeats.
    for (auto& n : names) {
        if (seen(n) && safe_object_name(n))
            out.push_back(json{{"error", nullptr}, {"path", n}, {"signedURL", sign_url(s, signer, bucket, n, visible[n], expires)}});
        else
            out.push_back(json{{"error", "Either the object does not exist or you do not have access to it"},
                               {"path", n},
                               {"signedURL", nullptr}});
    }
    return Response::json(200, out);
}

// Reads the metadata without the caller's role, so it would serve any existing object. Callers
// must have proved access first, as both download functions do.
Response serve_file(const Request& req, Services& s, const std::string& bucket, const std::string& name) {
    std::string mime = "application/octet-stream", cache = "max-age=3600", etag;
    {
        // The lease lives only in this block, so no database connection is held while the file is
        // read.
        auto lease = s.pool.acquire();
        if (auto* msg = std::get_if<std::string>(&lease)) return storage_error(503, "DatabaseError", *msg);
        auto& c = std::get<PgPool::Lease>(lease);
        auto q = c->exec("SELECT metadata::text FROM storage.objects WHERE bucket_id = $1 AND name = $2", {bucket, name});
        if (auto* e = std::get_if<PgError>(&q)) return from_pg(*e);
        auto& rows = std::get<PgRows>(q);
        if (rows.rows() == 0) return storage_error(404, "not_found", "Object not found");
        auto meta = json::parse(rows.get(0, 0), nullptr, false);
        if (meta.is_object()) {
            mime = meta.value("mimetype", mime);
            cache = meta.value("cacheControl", cache);
            etag = meta.value("eTag", "");
        }
    }
    auto path = object_path(s, bucket, name);
    std::error_code ec;
    auto size = static_cast<long long>(fs::file_size(path, ec));
    // A row whose file is missing is reported as a missing object.
    if (ec) return storage_error(404, "not_found", "Object not found");
    std::string range_header = req.header("range");
    // Both ends are inclusive. For an empty file `last` is -1, which is why the read below is
    // skipped at size 0.
    long long first = 0, last = size - 1;
    int status = 200;
    if (!range_header.empty()) {
        auto r = parse_range(range_header, size);
        if (!r) {
            Response resp = storage_error(416, "InvalidRange", "The requested range is not satisfiable.");
            // The star form tells the client the real size, so it can ask again with a range that
            // fits.
            resp.set("Content-Range", "bytes */" + std::to_string(size));
            return resp;
        }
        first = r->first;
        last = r->last;
        status = 206;
    }
    Response resp;
    resp.status = status;
    if (size > 0 && req.method != "HEAD") {
        std::ifstream in(path, std::ios::binary);
        in.seekg(first);
        // Bytes 100 to 199 need 199 - 100 + 1 = 100 bytes of buffer.
        resp.body.resize(static_cast<size_t>(last - first + 1));
        in.read(resp.body.data(), static_cast<std::streamsize>(resp.body.size()));
        // A short read also sets the failure state, so a file that shrank meanwhile gives an error
        // instead of a padded body.
        if (!in) return storage_error(500, "InternalError", "The file could not be read.");
    }
    resp.set("Content-Type", mime);
    resp.set("Cache-Control", cache);
    resp.set("Accept-Ranges", "bytes");
    // Stored files come from users: never let one run as a page of this origin.
    resp.set("X-Content-Type-Options", "nosniff");
    resp.set("Content-Security-Policy", "sandbox; default-src 'none'");
    if (!etag.empty()) resp.set("ETag", etag);
    if (status == 206)
        resp.set("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    return resp;
}

// Needs no session: the token stands in for the signer. Signature and expiry are checked first,
// then the path, then the signer's present rights and the object's version, and only then are the
// bytes served.
Response signed_download(const Request& req, Services& s, const std::string& rest) {
    std::string bucket, name;
    if (!split_bucket(rest, bucket, name)) return storage_error(400, "InvalidKey", "Invalid key");
    auto token = req.param("token");
    if (!token) return storage_error(400, "InvalidSignature", "Missing token");
    auto claims = jwt_verify(*token, storage_key(s.cfg.jwt_secret), unix_now());
    if (!claims) {
        // Expiry is told apart by the error text of jwt_verify(), so this string must stay equal
        // to the one used there.
        bool expired = claims.err() == "JWT expired";
        return storage_error(400, expired ? "InvalidJWT" : "InvalidSignature", expired ? "jwt expired" : "Invalid signature");
    }
    // Keeps a token made for one object from opening another.
    if (claims->value("url", "") != bucket + "/" + name)
        return storage_error(400, "InvalidSignature", "The signature does not match this object.");
    // The signer must still be allowed to read the object, and it must still be the version signed.
    Caller signer;
    signer.user_id = claims->value("sub", "");
    signer.role = claims->value("role", "");
    // The role is handed to the transaction, so only the two roles that signed_in() is meant to
    // let through are taken from the token.
    if (signer.role != "authenticated" && signer.role != "service_role")
        return storage_error(400, "InvalidSignature", "The signature does not match this object.");
    // Only user id and role are rebuilt. A row policy that reads some other claim will not find it
    // here, even if the signer's own session had it.
    signer.claims = json{{"sub", signer.user_id}, {"role", signer.role}};
    signer.claims_json = signer.claims.dump();
    std::string version;
    bool readable = false;
    auto r = as_caller(s, signer, [&](PgConn& c) -> pg_result<int> {
        auto q = c.exec("SELECT " + object_version_sql() + " FROM storage.objects WHERE bucket_id = $1 AND name = $2",
                        {bucket, name});
        if (auto* e = std::get_if<PgError>(&q)) return *e;
        auto& rows = std::get<PgRows>(q);
        readable = rows.rows() == 1;
        if (readable) version = rows.get(0, 0);
        return 0;
    });
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    // Lost access, a deleted object and newly stored content all end here with the same answer.
    if (!readable || version != claims->value("ver", ""))
        return storage_error(400, "InvalidSignature", "This link no longer serves the file: ask for a new one.");
    return serve_file(req, s, bucket, name);
}

// The visibility query under the caller's role is the permission check; an object hidden by policy
// answers 404 just like one that does not exist.
Response authenticated_download(const Request& req, Services& s, const std::string& rest) {
    auto who = signed_in(req, s);
    if (auto* r = std::get_if<Response>(&who)) return *r;
    std::string bucket, name;
    if (!split_bucket(rest, bucket, name)) return storage_error(400, "InvalidKey", "Invalid key");
    bool visible = false;
    auto r = as_caller(s, std::get<Caller>(who), [&](PgConn& c) -> pg_result<int> {
        auto q = c.exec("SELECT 1 FROM storage.objects WHERE bucket_id = $1 AND name = $2", {bucket, name});
        if (auto* e = std::get_if<PgError>(&q)) return *e;
        visible = std::get<PgRows>(q).rows() == 1;
        return 0;
    });
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    if (!visible) return storage_error(404, "not_found", "Object not found");
    return serve_file(req, s, bucket, name);
}

// Deletes the rows first and the files afterwards, so a failed transaction leaves the bytes in
// place.
Response remove(const Request& req, Services& s, const std::string& bucket) {
    auto who = signed_in(req, s);
    if (auto* r = std::get_if<Response>(&who)) return *r;
    if (!safe_bucket(bucket)) return storage_error(400, "InvalidKey", "Invalid bucket");
    auto body = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
    if (!body.is_object() || !body.contains("prefixes") || !body["prefixes"].is_array())
        return storage_error(400, "InvalidRequest", "prefixes must be a list.");
    // Entries are compared as whole names, not as prefixes. Invalid ones are skipped silently, and
    // an empty list deletes nothing and answers an empty array.
    json names = json::array();
    for (auto& p : body["prefixes"])
        if (p.is_string() && safe_object_name(p.get<std::string>())) names.push_back(p);
    json removed = json::array();
    auto r = as_caller(s, std::get<Caller>(who), [&](PgConn& c) -> pg_result<int> {
        // RETURNING lists the rows that were really deleted under the caller's policies; only
        // their files are removed below, and the same list is the answer.
        auto q = c.exec(
            "DELETE FROM storage.objects WHERE bucket_id = $1 AND name = ANY(SELECT json_array_elements_text($2::json)) "
            "RETURNING json_build_object('name', name, 'bucket_id', bucket_id, 'id', id, 'owner', owner, "
            "'metadata', metadata, 'created_at', created_at, 'updated_at', updated_at)::text",
            {bucket, names.dump()});
        if (auto* e = std::get_if<PgError>(&q)) return *e;
        auto& rows = std::get<PgRows>(q);
        for (int i = 0; i < rows.rows(); ++i) removed.push_back(json::parse(rows.get(i, 0)));
        return 0;
    });
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    for (auto& o : removed) {
        std::error_code ec;
        fs::remove(object_path(s, bucket, o["name"].get<std::string>()), ec);
    }
    return Response::json(200, removed);
}

}  // namespace

// Accepts a relative path whose segments are real names. It keeps object_path() inside the
// bucket's directory, so names from a request must pass here before they reach the file system.
bool safe_object_name(const std::string& name) {
    if (name.empty() || name.size() > 1024 || name.front() == '/' || name.back() == '/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        auto slash = name.find('/', start);
        auto seg = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // "a//b" fails on its empty middle segment and "a/../b" on the dots, while "a/b..c" passes
        // because only whole segments count.
        if (seg.empty() || seg == "." || seg == "..") return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // Bytes from 0x80 up are allowed, so UTF-8 names work.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f || c == '\\') return false;
    return name.find(".upload-") == std::string::npos;
}

// Resolves a Range header to inclusive positions. With size 1000, "bytes=0-99" gives 0 to 99,
// "bytes=900-" gives 900 to 999, "bytes=-200" gives 800 to 999, and "bytes=500-2000" is cut to 500
// to 999. An empty result makes serve_file() answer 416, which for an empty file is the case with
// any range.
std::optional<ByteRange> parse_range(const std::string& header, long long size) {
    if (header.rfind("bytes=", 0) != 0 || size <= 0) return std::nullopt;
    std::string spec = header.substr(6);
    if (spec.find(',') != std::string::npos) spec = spec.substr(0, spec.find(','));  // first range only
    auto dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    auto num = [](const std::string& t, long long& out) {
        // Eighteen digits always fit a long long, so the conversion cannot overflow.
        if (t.empty() || t.size() > 18) return false;
        for (char c : t)
            if (c < '0' || c > '9') return false;
        out = std::stoll(t);
        return true;
    };
    long long first = 0, last = size - 1;
    if (a.empty()) {
        long long n;
        if (!num(b, n) || n == 0) return std::nullopt;
        // A suffix longer than the file means the whole file.
        first = n >= size ? 0 : size - n;
    } else {
        if (!num(a, first)) return std::nullopt;
        if (!b.empty()) {
            if (!num(b, last)) return std::nullopt;
            if (last < first) return std::nullopt;
            if (last >= size) last = size - 1;
        }
        // A start at or past the end cannot be served: "bytes=1000-" fails for size 1000.
        if (first >= size) return std::nullopt;
    }
    return ByteRange{first, last};
}

// Returns the first part that has a filename; failing that, the first part with an empty field
// name. A body cut off before a part's headers or data end gives no file at all, even if an
// unnamed part was already found.
std::optional<FormFile> multipart_file(std::string_view body, std::string_view content_type) {
    auto bpos = content_type.find("boundary=");
    if (bpos == std::string_view::npos) return std::nullopt;
    std::string boundary(content_type.substr(bpos + 9));
    if (auto semi = boundary.find(';'); semi != std::string::npos) boundary.resize(semi);
    // The boundary may be quoted in the header but appears without quotes in the body.
    if (boundary.size() >= 2 && boundary.front() == '"') boundary = boundary.substr(1, boundary.size() - 2);
    if (boundary.empty()) return std::nullopt;
    std::string delim = "--" + boundary;
    std::optional<FormFile> unnamed;
    size_t pos = body.find(delim);
    while (pos != std::string_view::npos) {
        pos += delim.size();
        // Two dashes after the delimiter mark the end of the form.
        if (body.substr(pos, 2) == "--") break;
        if (body.substr(pos, 2) == "\r\n") pos += 2;
        auto head_end = body.find("\r\n\r\n", pos);
        if (head_end == std::string_view::npos) return std::nullopt;
        // The lowered copy is for searching and the raw one for values; offsets found in one are
        // used in the other, so lowering must not change the length.
        std::string head = lower(std::string(body.substr(pos, head_end - pos)));
        std::string raw_head(body.substr(pos, head_end - pos));
        size_t data_start = head_end + 4;
        // The line break before the delimiter belongs to the delimiter; left in, it would add two
        // bytes to the file.
        size_t next = body.find("\r\n" + delim, data_start);
        if (next == std::string_view::npos) return std::nullopt;
        FormFile f;
        f.bytes = std::string(body.substr(data_start, next - data_start));
        auto ct = head.find("content-type:");
        if (ct != std::string::npos) {
            auto end = raw_head.find("\r\n", ct);
            // 13 is the length of "content-type:". The value runs to the end of its line, or of
            // the headers if it is the last one.
            f.content_type = raw_head.substr(ct + 13, end == std::string::npos ? std::string::npos : end - ct - 13);
            while (!f.content_type.empty() && f.content_type.front() == ' ') f.content_type.erase(0, 1);
        }
        bool has_filename = head.find("filename=") != std::string::npos;
        bool is_unnamed = head.find("name=\"\"") != std::string::npos;
        // Must come before the unnamed case, because filename="" also contains the text name="".
        if (has_filename) return f;
        if (is_unnamed && !unnamed) unnamed = std::move(f);
        // Skipping the two line break bytes puts the search right on the delimiter that ended this
        // part.
        pos = body.find(delim, next + 2);
    }
    return unnamed;
}

// The longer prefixes are tested before plain "object/", otherwise "sign" and "authenticated"
// would be read as bucket names. A path or method that fits no branch ends in the 404.
Response handle_storage(const Request& req, const std::string& sub, Services& s) {
    const std::string& m = req.method;
    auto after = [&](const std::string& prefix) { return sub.substr(prefix.size()); };
    if (sub.rfind("object/sign/", 0) == 0) {
        if (m == "POST") return create_signed(req, s, after("object/sign/"));
        if (m == "GET" || m == "HEAD") return signed_download(req, s, after("object/sign/"));
    }
    if (sub.rfind("object/authenticated/", 0) == 0 && (m == "GET" || m == "HEAD"))
        return authenticated_download(req, s, after("object/authenticated/"));
    if (sub.rfind("object/", 0) == 0) {
        std::string rest = after("object/");
        // A deletion names only the bucket in the path, with the objects in the body, so it must
        // be taken before split_bucket(), which insists on a slash.
        if (m == "DELETE" && rest.find('/') == std::string::npos) return remove(req, s, rest);
        std::string bucket, name;
        if (!split_bucket(rest, bucket, name)) return storage_error(400, "InvalidKey", "Invalid key: " + rest);
        if (m == "POST" || m == "PUT") return upload(req, s, bucket, name);
        if (m == "GET" || m == "HEAD") return authenticated_download(req, s, rest);
    }
    return storage_error(404, "not_found", "Not found");
}

}  // namespace cloud
