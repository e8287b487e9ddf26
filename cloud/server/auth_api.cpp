/*
 * Serves sign-up, sign-in, token refresh, account changes and password recovery over HTTP, leaving
 * the account rules to SQL functions in the auth schema. handle_auth() picks a handler by path and
 * method; the handler runs its statements through db(), which yields either rows or a finished
 * error answer that is passed straight on. Sign-ins end in session_response(), which signs the
 * access token. Browser flows take two steps: a stored flow is completed with a one-time code, and
 * the app then trades that code and its verifier for a session at the token endpoint.
 */
#include "auth_api.hpp"

#include <filesystem>
#include <fstream>

#include "api_common.hpp"
#include "crypto.hpp"

namespace cloud {

using nlohmann::json;

namespace {

// The numeric code repeats the HTTP status; error_code is the text that tells apart errors sharing
// a status, such as the several kinds of 400.
Response auth_error(int status, const std::string& code, const std::string& msg) {
    auto r = Response::json(status, json{{"code", status}, {"error_code", code}, {"msg", msg}});
    r.set("X-Supabase-Api-Version", "2024-01-01");
    return r;
}

Response db_unavailable(const std::string& msg) { return auth_error(503, "unexpected_failure", msg); }

// One statement as the superuser, in its own transaction.
std::variant<PgRows, Response> db(Services& s, const std::string& sql, const std::vector<Param>& params) {
    // The lease lasts until this function returns, so two calls may run on different connections
    // and do not share a transaction. Callers test for a Response first and return it as it is.
    auto lease = s.pool.acquire();
    if (auto* msg = std::get_if<std::string>(&lease)) return db_unavailable(*msg);
    auto& c = std::get<PgPool::Lease>(lease);
    auto r = c->exec(sql, params);
    if (auto* e = std::get_if<PgError>(&r)) {
        // 23505 is a unique violation, reported here as an account that already exists.
        if (e->sqlstate == "23505") return auth_error(422, "user_already_exists", e->message);
        // Invalid parameter errors are told apart by their text: a message containing "Password"
        // with a capital P gives 422 weak_password, others give 400. Rewording the SQL functions'
        // messages can therefore change the status.
        if (e->sqlstate == "22023") {
            bool weak = e->message.find("Password") != std::string::npos;
            return auth_error(weak ? 422 : 400, weak ? "weak_password" : "validation_failed", e->message);
        }
        if (e->sqlstate == "P0002") return auth_error(404, "user_not_found", e->message);
        // The details go to the log, and the client gets a general text without the database's
        // wording.
        std::fprintf(stderr, "[auth] database error %s: %s\n", e->sqlstate.c_str(), e->message.c_str());
        return auth_error(500, "unexpected_failure", "The authentication service failed.");
    }
    return std::move(std::get<PgRows>(r));
}

// Builds the public form of an auth.users row from named fields, so a column added to the table
// does not appear in answers until it is listed here. Both confirmation fields are filled from
// email_confirmed_at.
json user_json(const json& u) {
    json app = u.value("raw_app_meta_data", json::object());
    // A SQL NULL arrives as JSON null, which value() returns instead of the default, so the type
    // has to be checked as well.
    if (!app.is_object()) app = json::object();
    if (!app.contains("provider")) app["provider"] = "email";
    // Follows the provider settled on just before: without either field the result is "email" and
    // ["email"].
    if (!app.contains("providers")) app["providers"] = json::array({app["provider"]});
    json meta = u.value("raw_user_meta_data", json::object());
    if (!meta.is_object()) meta = json::object();
    return json{{"id", u.value("id", "")},
                {"aud", "authenticated"},
                {"role", "authenticated"},
                {"email", u.value("email", "")},
                {"email_confirmed_at", u.value("email_confirmed_at", json())},
                {"confirmed_at", u.value("email_confirmed_at", json())},
                {"last_sign_in_at", u.value("last_sign_in_at", json())},
                {"recovery_sent_at", u.value("recovery_sent_at", json())},
                {"phone", ""},
                {"app_metadata", app},
                {"user_metadata", meta},
                {"identities", json::array()},
                {"created_at", u.value("created_at", json())},
                {"updated_at", u.value("updated_at", json())},
                {"is_anonymous", false}};
}

// Fetches the whole row as one JSON text, which user_json() later narrows down. An id without a
// row gives 404, for instance when the account was deleted while its token was still valid.
std::variant<json, Response> load_user(Services& s, const std::string& id) {
    auto r = db(s, "SELECT row_to_json(u)::text FROM auth.users u WHERE u.id = $1::uuid", {id});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    auto& rows = std::get<PgRows>(r);
    if (rows.rows() == 0) return auth_error(404, "user_not_found", "User from sub claim in JWT does not exist");
    return json::parse(rows.get(0, 0));
}

// Builds the token and the body from one user object and one reading of the clock, so they agree:
// at time 1,000 with a lifetime of 3,600, both exp and expires_at are 4,600. The session_id claim
// is what signed_in() later looks up, which lets a session end before its token expires.
Response session_response(Services& s, const json& user, const std::string& session_id,
                          const std::string& refresh, const std::string& method) {
    long long now = unix_now();
    json u = user_json(user);
    json claims{{"aud", "authenticated"},
                {"iss", s.cfg.public_url + "/auth/v1"},
                {"sub", u["id"]},
                {"email", u["email"]},
                {"phone", ""},
                {"app_metadata", u["app_metadata"]},
                {"user_metadata", u["user_metadata"]},
                {"role", "authenticated"},
                {"aal", "aal1"},
                {"amr", json::array({json{{"method", method}, {"timestamp", now}}})},
                {"session_id", session_id},
                {"is_anonymous", false},
                {"iat", now},
                {"exp", now + s.cfg.jwt_exp}};
    json body{{"access_token", jwt_sign(claims, s.cfg.jwt_secret)},
              {"token_type", "bearer"},
              {"expires_in", s.cfg.jwt_exp},
              {"expires_at", now + s.cfg.jwt_exp},
              {"refresh_token", refresh},
              {"user", u}};
    return Response::json(200, body);
}

// Stores a new session and answers with its tokens. The user must have been authenticated by the
// calling handler, since nothing here checks a password or code. The user agent is cut to 512
// bytes before it is stored.
Response open_session(Services& s, const Request& req, const std::string& user_id, const std::string& method) {
    auto r = db(s, "SELECT session_id::text, refresh_token FROM auth.create_session($1::uuid, $2, $3)",
                {user_id, req.header("user-agent").substr(0, 512), req.peer});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    auto& rows = std::get<PgRows>(r);
    auto user = load_user(s, user_id);
    if (auto* resp = std::get_if<Response>(&user)) return *resp;
    return session_response(s, std::get<json>(user), rows.get(0, 0), rows.get(0, 1), method);
}

// Parsing runs without exceptions, and broken JSON, arrays and plain values all become an empty
// object. Handlers then report a missing field instead of a syntax error.
json body_json(const Request& req) {
    auto j = json::parse(req.body.empty() ? "{}" : req.body, nullptr, false);
    return j.is_object() ? j : json::object();
}

// A missing key and a value of another type both read as empty, so {"email": 5} is treated like no
// email at all.
std::string str(const json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Quotes are escaped too, because provider_page() puts text inside a quoted attribute. Each input
// character is visited once, so the ampersands of inserted entities are not escaped again.
std::string html_escape(const std::string& in) {
    std::string out;
    for (char c : in) {
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// The SQL function judges the password and the rate limit, for which it gets the peer address;
// this handler translates its outcome. An outcome not named below ends as invalid credentials, so
// a new one never opens a session by accident.
Response password_grant(const Request& req, Services& s) {
    auto b = body_json(req);
    std::string email = str(b, "email"), password = str(b, "password");
    if (email.empty() || password.empty())
        return auth_error(400, "validation_failed", "Email and password are required.");
    auto r = db(s, "SELECT outcome, user_id::text, retry_after FROM auth.password_sign_in($1, $2, $3)",
                {email, password, req.peer});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    auto& rows = std::get<PgRows>(r);
    // No row counts as a failed sign-in.
    std::string outcome = rows.rows() ? rows.get(0, 0) : "invalid_credentials";
    if (outcome == "ok") return open_session(s, req, rows.get(0, 1), "password");
    if (outcome == "rate_limited") {
        // The same wait goes into the text and the Retry-After header, with 60 when the database
        // gives none.
        std::string wait = rows.opt(0, 2).value_or("60");
        auto resp = auth_error(429, "over_request_rate_limit",
                               "Too many sign-in attempts. Please try again in " + wait + " seconds.");
        resp.set("Retry-After", wait);
        return resp;
    }
    if (outcome == "email_not_confirmed") return auth_error(400, "email_not_confirmed", "Email not confirmed");
    if (outcome == "banned") return auth_error(400, "user_banned", "User is banned");
    return auth_error(400, "invalid_credentials", "Invalid login credentials");
}

// Continues an existing session: the SQL function returns the session id along with the refresh
// token to hand out, so open_session() is not used and no second session appears. A token already
// used gets its own error code; other failures look like an unknown token.
Response refresh_grant(const Request& req, Services& s) {
    auto b = body_json(req);
    std::string token = str(b, "refresh_token");
    if (token.empty()) return auth_error(400, "validation_failed", "A refresh token is required.");
    auto r = db(s,
                "SELECT outcome, user_id::text, session_id::text, refresh_token "
                "FROM auth.refresh_session($1)",
                {token});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    auto& rows = std::get<PgRows>(r);
    std::string outcome = rows.rows() ? rows.get(0, 0) : "not_found";
    if (outcome == "already_used")
        return auth_error(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    if (outcome != "ok")
        return auth_error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    auto user = load_user(s, rows.get(0, 1));
    if (auto* resp = std::get_if<Response>(&user)) return *resp;
    return session_response(s, std::get<json>(user), rows.get(0, 2), rows.get(0, 3), "token_refresh");
}

// Second step of the browser flows. The code comes from verify() or authorize_local(), and the
// verifier must fit the challenge given when the flow began; exchange_flow returns no row when it
// finds no match.
Response pkce_grant(const Request& req, Services& s) {
    auto b = body_json(req);
    std::string code = str(b, "auth_code"), verifier = str(b, "code_verifier");
    if (code.empty() || verifier.empty())
        return auth_error(400, "validation_failed", "invalid request: both auth code and code verifier should be non-empty");
    auto r = db(s, "SELECT user_id::text, provider_type FROM auth.exchange_flow($1, $2)", {code, verifier});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    auto& rows = std::get<PgRows>(r);
    if (rows.rows() == 0)
        return auth_error(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
    std::string provider = rows.get(0, 1);
    // The method lands in the token's amr claim, so a session from a recovery link can be told
    // from one opened by provider sign-in.
    return open_session(s, req, rows.get(0, 0), provider == "recovery" ? "recovery" : "oauth");
}

// Email and password are not checked here: the SQL function's errors become 422 or 400 in db().
// Metadata that is not an object is replaced by an empty one. A new account is signed in at once.
Response signup(const Request& req, Services& s) {
    auto b = body_json(req);
    json meta = b.value("data", json::object());
    if (!meta.is_object()) meta = json::object();
    auto r = db(s, "SELECT id::text FROM auth.create_user($1, $2, $3::jsonb, true)",
                {str(b, "email"), str(b, "password"), meta.dump()});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    std::fprintf(stderr, "[auth] account created\n");
    return open_session(s, req, std::get<PgRows>(r).get(0, 0), "password");
}

// The caller of /user and /logout: a valid access token whose session still exists.
std::variant<Caller, Response> signed_in(const Request& req, Services& s) {
    // Unlike the key check in handle_auth(), this takes the Authorization header alone. A missing
    // header gives 401, while a bad token or an ended session gives 403; logout() relies on that
    // split.
    std::string auth = req.header("authorization");
    if (auth.size() <= 7 || lower(auth.substr(0, 7)) != "bearer ")
        return auth_error(401, "no_authorization", "This endpoint requires a valid Bearer token");
    auto c = caller_from_token(auth.substr(7), s.cfg);
    if (!c) return auth_error(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, " + c.err());
    // The anon and service keys carry valid signatures but belong to no user session, so they stop
    // here.
    if (c->role != "authenticated") return auth_error(403, "bad_jwt", "invalid claim: missing sub claim");
    std::string sid = c->claims.value("session_id", "");
    // An empty text does not cast to uuid and would come back from db() as a 500, so a token
    // without a session id sends a well-formed one. Session and user must both match the row.
    auto r = db(s, "SELECT 1 FROM auth.sessions WHERE id = $1::uuid AND user_id = $2::uuid",
                {sid.empty() ? "00000000-0000-0000-0000-000000000000" : sid, c->user_id});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    if (std::get<PgRows>(r).rows() == 0)
        return auth_error(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    return *c;
}

// Reads the row again instead of using the token's claims, so changes made since the token was
// signed show up.
Response get_user(const Request& req, Services& s) {
    auto who = signed_in(req, s);
    if (auto* resp = std::get_if<Response>(&who)) return *resp;
    auto user = load_user(s, std::get<Caller>(who).user_id);
    if (auto* resp = std::get_if<Response>(&user)) return *resp;
    return Response::json(200, user_json(std::get<json>(user)));
}

// Changes the password, the metadata or both, for the token's own user. The password goes first,
// so a rejected one returns before the metadata is touched. Data that is not an object is ignored.
Response update_user(const Request& req, Services& s) {
    auto who = signed_in(req, s);
    if (auto* resp = std::get_if<Response>(&who)) return *resp;
    auto& c = std::get<Caller>(who);
    auto b = body_json(req);
    if (b.contains("password")) {
        auto r = db(s, "SELECT auth.set_password($1::uuid, $2)", {c.user_id, str(b, "password")});
        if (auto* resp = std::get_if<Response>(&r)) return *resp;
        std::fprintf(stderr, "[auth] password changed\n");
    }
    if (b.contains("data") && b["data"].is_object()) {
        // The || operator merges top-level keys: {"a":1,"b":2} with {"b":3} gives {"a":1,"b":3},
        // and a nested object is replaced whole. Without coalesce a NULL column would stay NULL,
        // since NULL || anything is NULL.
        auto r = db(s,
                    "UPDATE auth.users SET raw_user_meta_data = coalesce(raw_user_meta_data, '{}'::jsonb) || "
                    "$2::jsonb WHERE id = $1::uuid",
                    {c.user_id, b["data"].dump()});
        if (auto* resp = std::get_if<Response>(&r)) return *resp;
    }
    // Read after the updates, so the answer shows what was stored.
    auto user = load_user(s, c.user_id);
    if (auto* resp = std::get_if<Response>(&user)) return *resp;
    return Response::json(200, user_json(std::get<json>(user)));
}

Response logout(const Request& req, Services& s) {
    auto who = signed_in(req, s);
    // The 403 group also includes tokens that fail verification, so those get 204 too. A missing
    // header and database failures are passed on.
    if (auto* resp = std::get_if<Response>(&who)) {
        // An already ended session signs out without complaint.
        return resp->status == 403 ? Response::empty(204) : *resp;
    }
    auto& c = std::get<Caller>(who);
    // With sessions A, B and C and a token of A, "local" ends A, "others" ends B and C, and
    // "global" ends all three. An unknown scope acts like "global".
    std::string scope = req.param("scope").value_or("global");
    std::string sid = c.claims.value("session_id", "");
    std::variant<PgRows, Response> r = Response::empty(204);
    if (scope == "local")
        r = db(s, "SELECT auth.end_session($1::uuid)", {sid});
    else if (scope == "others")
        r = db(s, "DELETE FROM auth.sessions WHERE user_id = $1::uuid AND id <> $2::uuid", {c.user_id, sid});
    else
        r = db(s, "DELETE FROM auth.sessions WHERE user_id = $1::uuid", {c.user_id});
    // Each branch above replaces the initial 204, so a Response with another status is an error
    // from db().
    if (auto* resp = std::get_if<Response>(&r); resp && resp->status != 204) return *resp;
    return Response::empty(204);
}

// Records the message for tests when hooks are on, and independently writes it as a JSON file when
// a storage folder is set. The hook list is shared between requests and needs its lock.
void deliver_mail(Services& s, const std::string& to, const std::string& subject, const std::string& link) {
    json mail{{"to", to}, {"subject", subject}, {"link", link}, {"at", unix_now()}};
    if (s.cfg.test_hooks) {
        std::lock_guard lk(s.hooks.m);
        s.hooks.mails.push_back(mail);
    }
    // No mail relay on a local backend: the message lands in a mailbox folder beside the stored files.
    if (!s.cfg.storage_dir.empty()) {
        // The error_code forms keep a file system failure from throwing out of the request. The
        // folder is limited to its owner because the messages contain working recovery links.
        std::error_code ec;
        auto dir = std::filesystem::path(s.cfg.storage_dir) / ".mail";
        std::filesystem::create_directories(dir, ec);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
        // The random part keeps two messages of the same second from overwriting each other.
        std::ofstream f(dir / (std::to_string(unix_now()) + "-" + random_hex(4) + ".json"));
        f << mail.dump(2) << "\n";
    }
    std::fprintf(stderr, "[auth] %s mail queued\n", subject.c_str());
}

// Creates a recovery token and mails a link to verify(). A missing or disallowed redirect is
// replaced by the site's reset page instead of being refused.
Response recover(const Request& req, Services& s) {
    auto b = body_json(req);
    std::string email = str(b, "email");
    if (email.empty()) return auth_error(400, "validation_failed", "Password recovery requires an email");
    std::string redirect = req.param("redirect_to").value_or("");
    if (redirect.empty() || !redirect_allowed(s.cfg, redirect)) redirect = s.cfg.site_url + "/reset-password.html";
    auto r = db(s, "SELECT auth.create_recovery_token($1)", {email});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    auto token = std::get<PgRows>(r).opt(0, 0);
    // Without a token there is no message to send, and control falls through to the common answer.
    if (token) {
        // The redirect can hold its own ? and & characters; unencoded, they would be read as
        // parameters of the verify link.
        std::string link = s.cfg.public_url + "/auth/v1/verify?type=recovery&token=" + url_encode(*token) +
                           "&redirect_to=" + url_encode(redirect);
        std::string challenge = str(b, "code_challenge");
        // An app that sent a challenge gets a flow id in its link. verify() then hands out a code
        // that needs the verifier, instead of the session tokens themselves.
        if (!challenge.empty()) {
            auto f = db(s, "SELECT auth.start_flow('recovery', $1, $2, $3)::text",
                        {challenge, str(b, "code_challenge_method"), redirect});
            if (auto* resp = std::get_if<Response>(&f)) return *resp;
            link += "&flow=" + std::get<PgRows>(f).get(0, 0);
        }
        deliver_mail(s, email, "Reset your password", link);
    }
    return Response::json(200, json::object());  // the same answer whether or not the account exists
}

// "/cb" gets "?code=..." and "/cb?x=1" gets "&code=...". The value is encoded, but the key is used
// as given.
std::string with_query(const std::string& url, const std::string& key, const std::string& value) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + key + "=" + url_encode(value);
}

// 303 makes the browser follow with a GET, which matters after the form POST of authorize_local().
// The target is written as it stands, so callers pass addresses that went through
// redirect_allowed() or come from configuration.
Response redirect(const std::string& to) {
    Response r = Response::empty(303);
    r.set("Location", to);
    return r;
}

// Opened from the mailed link, so most outcomes are redirects back to the app. The type is checked
// before the token is consumed, so a link of the wrong type does not use it up.
Response verify(const Request& req, Services& s) {
    std::string redirect_to = req.param("redirect_to").value_or("");
    if (redirect_to.empty() || !redirect_allowed(s.cfg, redirect_to))
        redirect_to = s.cfg.site_url + "/reset-password.html";
    if (req.param("type").value_or("") != "recovery")
        return auth_error(400, "validation_failed", "Only recovery links are verified here.");
    auto r = db(s, "SELECT auth.consume_recovery_token($1)::text", {req.param("token").value_or("")});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    auto user = std::get<PgRows>(r).opt(0, 0);
    // An unknown or expired token sends the error to the app in the fragment, where the page's
    // script can read it.
    if (!user)
        return redirect(redirect_to + "#error=access_denied&error_code=otp_expired&error_description=" +
                        url_encode("Email link is invalid or has expired"));
    // With a flow, the app receives a code and fetches the session through pkce_grant(); no tokens
    // appear in the address.
    if (auto flow = req.param("flow")) {
        auto c = db(s, "SELECT auth.complete_flow($1::uuid, $2::uuid)", {*flow, *user});
        if (auto* resp = std::get_if<Response>(&c)) return *resp;
        auto code = std::get<PgRows>(c).opt(0, 0);
        if (!code) return auth_error(400, "flow_state_not_found", "invalid flow state, no valid flow state found");
        return redirect(with_query(redirect_to, "code", *code));
    }
    // Without a flow the session is opened here and its tokens travel in the fragment, which
    // browsers do not send to the server.
    auto session = open_session(s, req, *user, "recovery");
    // An error answer has no token fields, so it must leave before the body is read below.
    if (session.status != 200) return session;
    auto j = json::parse(session.body);
    return redirect(redirect_to + "#access_token=" + j["access_token"].get<std::string>() +
                    "&expires_at=" + std::to_string(j["expires_at"].get<long long>()) +
                    "&expires_in=" + std::to_string(j["expires_in"].get<long long>()) +
                    "&refresh_token=" + j["refresh_token"].get<std::string>() + "&token_type=bearer&type=recovery");
}

// The form carries the flow id in a hidden field, which is how authorize_local() finds the flow
// again. Provider, flow and message are inserted as text and must stay escaped.
Response provider_page(const std::string& flow, const std::string& provider, const std::string& message) {
    std::string html = R"(<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Sign in</title>
<meta name="viewport" content="width=device-width, initial-scale=1">
<style>body{font-family:system-ui,sans-serif;max-width:360px;margin:4rem auto;padding:0 1rem}
label{display:block;margin:.8rem 0 .2rem}input{width:100%;padding:.5rem;box-sizing:border-box}
button{margin-top:1rem;padding:.6rem 1rem}.err{color:#b00020}</style></head><body>
<h1>Sign in</h1><p>Local sign-in standing in for <strong>)" +
                       html_escape(provider) + R"(</strong>. Use the e-mail and password of your local account.</p>)" +
                       (message.empty() ? "" : "<p class=\"err\" role=\"alert\">" + html_escape(message) + "</p>") +
                       R"(<form method="post" action="/auth/v1/authorize/local">
<input type="hidden" name="flow" value=")" + html_escape(flow) + R"(">
<label for="email">E-mail</label><input id="email" name="email" type="email" autocomplete="username" required>
<label for="password">Password</label><input id="password" name="password" type="password" autocomplete="current-password" required>
<button type="submit">Continue</button></form></body></html>)";
    auto r = Response::text(200, html, "text/html; charset=utf-8");
    // Scripts and outside resources are blocked; the inline style permission is needed for the
    // page's own style block.
    r.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    r.set("X-Frame-Options", "DENY");
    return r;
}

// Starts a provider sign-in: stores the challenge and redirect as a flow and shows the form. The
// challenge is required because the result is a code that only the holder of the verifier can
// trade in. Any provider name is accepted and shown on the page.
Response authorize(const Request& req, Services& s) {
    std::string provider = req.param("provider").value_or("");
    std::string challenge = req.param("code_challenge").value_or("");
    std::string method = req.param("code_challenge_method").value_or("");
    std::string redirect_to = req.param("redirect_to").value_or("");
    if (provider.empty()) return auth_error(400, "validation_failed", "Unsupported provider: missing provider");
    if (challenge.empty())
        return auth_error(400, "validation_failed", "Provider sign-in needs a code challenge (PKCE flow).");
    // Checked before it is stored, so authorize_local() can use the stored redirect without
    // checking again.
    if (redirect_to.empty() || !redirect_allowed(s.cfg, redirect_to))
        redirect_to = s.cfg.site_url + "/auth-callback.html";
    auto r = db(s, "SELECT auth.start_flow($1, $2, $3, $4)::text", {provider, challenge, method, redirect_to});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    return provider_page(std::get<PgRows>(r).get(0, 0), provider, "");
}

// Takes the posted form, checks the password and completes the flow with a code. The flow is
// looked up first, so an expired one is reported without counting as a sign-in attempt.
Response authorize_local(const Request& req, Services& s) {
    std::map<std::string, std::string> form;
    // A field sent twice keeps its last value, and a missing one reads as empty through the map's
    // operator[].
    for (auto& [k, v] : parse_query(req.body)) form[k] = v;
    std::string flow = form["flow"];
    // A flow that already has a code is not matched, so its form cannot be used for a second
    // sign-in.
    auto fr = db(s, "SELECT provider_type, redirect_to FROM auth.flow_state WHERE id = $1::uuid AND auth_code IS NULL",
                 {flow.empty() ? "00000000-0000-0000-0000-000000000000" : flow});
    if (auto* resp = std::get_if<Response>(&fr)) return *resp;
    auto& flows = std::get<PgRows>(fr);
    if (flows.rows() == 0) return auth_error(400, "flow_state_not_found", "This sign-in has expired. Start again from the app.");
    // Both values come from the stored flow, not the form, so the redirect is the one authorize()
    // settled on.
    std::string provider = flows.get(0, 0), redirect_to = flows.opt(0, 1).value_or(s.cfg.site_url + "/auth-callback.html");
    auto r = db(s, "SELECT outcome, user_id::text, retry_after FROM auth.password_sign_in($1, $2, $3)",
                {form["email"], form["password"], req.peer});
    if (auto* resp = std::get_if<Response>(&r)) return *resp;
    auto& rows = std::get<PgRows>(r);
    std::string outcome = rows.rows() ? rows.get(0, 0) : "invalid_credentials";
    // The page is shown again with the same flow, so the user can retry without going back to the
    // app. Outcomes other than rate limiting share one message, including a banned account.
    if (outcome != "ok") {
        std::string msg = outcome == "rate_limited" ? "Too many sign-in attempts. Please wait and try again."
                                                    : "The e-mail or password is not right.";
        auto page = provider_page(flow, provider, msg);
        page.status = outcome == "rate_limited" ? 429 : 401;
        return page;
    }
    auto c = db(s, "SELECT auth.complete_flow($1::uuid, $2::uuid)", {flow, rows.get(0, 1)});
    if (auto* resp = std::get_if<Response>(&c)) return *resp;
    auto code = std::get<PgRows>(c).opt(0, 0);
    // The flow can lapse between the look-up above and this step, so the code is tested even after
    // a correct password.
    if (!code) return auth_error(400, "flow_state_not_found", "This sign-in has expired. Start again from the app.");
    return redirect(with_query(redirect_to, "code", *code));
}

}  // namespace

bool redirect_allowed(const Config& cfg, const std::string& url) {
    // No control characters or spaces: the value becomes a Location header.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    // A plain prefix test would let "/apple" pass for "/app", so the match must end at a boundary:
    // "/app", "/app/x", "/app?x" and "/app#x" pass. A prefix ending in a slash or colon may be
    // followed by anything, which suits custom schemes. An empty setting matches nothing;
    // otherwise it would allow every address.
    auto starts = [&](const std::string& prefix) {
        return !prefix.empty() && url.compare(0, prefix.size(), prefix) == 0 &&
               (url.size() == prefix.size() || prefix.back() == '/' || prefix.back() == ':' ||
                url[prefix.size()] == '/' || url[prefix.size()] == '?' || url[prefix.size()] == '#');
    };
    if (starts(cfg.public_url) || starts(cfg.site_url)) return true;
    for (auto& p : cfg.redirect_allow)
        if (starts(p)) return true;
    return false;
}

// The times are fixed, so the claims are the same on each call and the key can be derived again
// from the secret. The span of 631,152,000 seconds is 7,305 days, about 20 years.
std::string anon_key(const std::string& secret) {
    return jwt_sign(json{{"iss", "selvane-cloud"}, {"role", "anon"}, {"iat", 1735689600}, {"exp", 2366841600}},
                    secret);
}

// Same lifetime as the anon key but with the service_role role. Neither has a subject, which
// caller_from_token() demands only of authenticated tokens.
std::string service_key(const std::string& secret) {
    return jwt_sign(
        json{{"iss", "selvane-cloud"}, {"role", "service_role"}, {"iat", 1735689600}, {"exp", 2366841600}}, secret);
}

// Matches path and method exactly, so a known path with another method ends in the final 404. The
// order matters: routes above the key check are reachable without a key, since a browser following
// a link or posting a form cannot add an apikey header.
Response handle_auth(const Request& req, const std::string& sub, Services& s) {
    const std::string& m = req.method;
    if (sub == "health" && m == "GET")
        return Response::json(200, json{{"version", "selvane-cloud"}, {"name", "GoTrue"},
                                        {"description", "Local authentication service"}});
    if (sub == "settings" && m == "GET")
        return Response::json(200, json{{"external", {{"email", true}, {"local", true}}},
                                        {"disable_signup", false},
                                        {"mailer_autoconfirm", true}});
    if (sub == "authorize" && m == "GET") return authorize(req, s);
    if (sub == "authorize/local" && m == "POST") return authorize_local(req, s);
    if (sub == "verify" && m == "GET") return verify(req, s);
    // Everything else needs one of our keys.
    std::string key = req.header("apikey");
    if (key.empty()) {
        std::string a = req.header("authorization");
        // Skips the seven characters of "Bearer ".
        if (a.size() > 7) key = a.substr(7);
    }
    // This shows only that the key was signed with our secret and has a known role, so the anon
    // key is enough. Handlers that act for a user call signed_in() for the stricter check.
    if (key.empty() || !caller_from_token(key, s.cfg))
        return auth_error(401, "no_api_key", "No valid API key found in request");
    if (sub == "token" && m == "POST") {
        std::string grant = req.param("grant_type").value_or("");
        if (grant == "password") return password_grant(req, s);
        if (grant == "refresh_token") return refresh_grant(req, s);
        if (grant == "pkce") return pkce_grant(req, s);
        return auth_error(400, "validation_failed", "unsupported_grant_type");
    }
    if (sub == "signup" && m == "POST") return signup(req, s);
    if (sub == "user" && m == "GET") return get_user(req, s);
    if (sub == "user" && m == "PUT") return update_user(req, s);
    if (sub == "logout" && m == "POST") return logout(req, s);
    if (sub == "recover" && m == "POST") return recover(req, s);
    return auth_error(404, "not_found", "Not found");
}

}  // namespace cloud
