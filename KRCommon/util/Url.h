#pragma once

/// \file
/// URLs, in two ways. kr_parse_url() takes a text apart at its marks, without judging it: nothing is
/// decoded, no character is refused.
///
///     std::string protocol, host, path, query;
///     int port = 0;
///     kr_parse_url("rtsp://10.0.0.5:8080/onvif/device?x=1", protocol, host, port, path, query);
///     // "rtsp", "10.0.0.5", 8080, "onvif/device", "x=1"
///
/// KR_Url is for what comes from outside: URLs of cameras, with names and passwords, checked.
///
///     KR_Url url;
///     if (const KR_Parse_Result result = kr_try_to_url("rtsp://admin:p@ss@10.0.0.5/live", url); !result)
///         ...;             // result.reason(), result.position
///     url.user();          // admin
///     url.password();      // p@ss
///     url.host();          // 10.0.0.5
///     url.port();          // 554
///     url.path();          // /live
///     url.log_text();      // rtsp://admin:***@10.0.0.5/live
///
/// Threads: no state; functions may run on any thread at once, a KR_Url belongs to one thread at a
/// time but constant ones may be read by all. Takes no lock and does not log.
/// Same on Windows and Linux.
/// Exceptions: std::bad_alloc alone, see KRCommon_Export.h.

#include <KRCommon/KRCommon_Export.h>
#include <KRCommon/util/Parse_Result.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Parts of protocol "://" host [":" port] ["/" path ["?" query]]. All outputs are replaced; they
/// must be five different objects, and none of them may be url.
///
/// protocol  all before the first "://"
/// host      up to the first ":" of the authority, which goes up to the first "/" or to the end
/// port      the number after that ":", else 0. Read as atoi reads: white space and a sign may
///           stand before it, what follows its digits is ignored, no digits are 0; a number beyond
///           the range of int becomes the nearest in it. It is not checked to be a port's number,
///           and no protocol's usual port is filled in.
/// path      without the "/" before it, up to the first "?"
/// query     all after that "?"
/// returns   false when there is no "://": the texts are empty then and port is 0. Everything else
///           is a URL, and what it lacks is empty. Throws nothing but std::bad_alloc.
///
/// Quirk: a "?" before the first "/" belongs to the authority, and so do a user's name and
/// password; an IPv6 address in brackets is cut at its first ":".
[[nodiscard]] KRCOMMON_EXPORT bool kr_parse_url(const std::string& url, std::string& protocol,
                                                std::string& host, int& port, std::string& path,
                                                std::string& query);

namespace kr_internal {
class Url_Reader;
}

/// A URL that was read, in normal form. Texts that are views last as long as the object is neither
/// changed nor destroyed. An empty one has empty parts and port 0.
class KRCOMMON_EXPORT KR_Url {
public:
    /// What a host is.
    enum class Host_Kind : std::uint8_t { name, ipv4, ipv6 };

    KR_Url() = default;

    /// The whole URL in normal form. It is ASCII without control characters or blanks, and reading
    /// it gives the same URL again. It has the password in it: see log_text().
    [[nodiscard]] const std::string& text() const noexcept { return text_; }

    /// In lower case, without the colon.
    [[nodiscard]] std::string_view scheme() const noexcept { return view(scheme_); }

    /// Name and password, decoded: the bytes to log in with. Empty when there are none.
    [[nodiscard]] std::string user() const;
    /// As user().
    [[nodiscard]] std::string password() const;

    /// The same as they stand in text().
    [[nodiscard]] std::string_view encoded_user() const noexcept { return view(user_); }
    /// As encoded_user().
    [[nodiscard]] std::string_view encoded_password() const noexcept { return view(password_); }

    /// What to connect to, never empty in a URL that was read: a name, an IPv4 address in four
    /// decimal numbers, or an IPv6 address in its shortest form, without brackets and zone.
    [[nodiscard]] std::string_view host() const noexcept { return view(host_); }
    /// What host() is.
    [[nodiscard]] Host_Kind host_kind() const noexcept { return host_kind_; }

    /// The interface of a link-local IPv6 address, by name or number; mostly empty.
    [[nodiscard]] std::string_view zone() const noexcept { return view(zone_); }

    /// The port of the URL or else its scheme's default; 0 when there is neither.
    [[nodiscard]] std::uint16_t port() const noexcept { return port_; }

    /// Whether text() has a port. The default ports of http, https, ws, wss and ftp are left out of it.
    [[nodiscard]] bool has_port() const noexcept { return has_port_; }

    /// From the first "/" on, encoded. Empty or, of http, https, ws, wss and ftp, never empty.
    [[nodiscard]] std::string_view path() const noexcept { return view(path_); }

    /// Without "?" and "#", encoded.
    [[nodiscard]] std::string_view query() const noexcept { return view(query_); }
    /// As query().
    [[nodiscard]] std::string_view fragment() const noexcept { return view(fragment_); }

    /// Name and value.
    using Pair = std::pair<std::string, std::string>;

    /// The query's pairs of name and value, in order, as forms write them: "&" between pairs, "="
    /// between name and value, decoded, "+" as a blank. Empty pieces are left out; a piece without
    /// "=" is a name with an empty value.
    [[nodiscard]] std::vector<Pair> query_pairs() const;

    /// The value of the first pair with the name, which is compared with regard to case.
    [[nodiscard]] std::optional<std::string> query_value(std::string_view name) const;

    /// text() without what nobody should read in a log: "***" stands for the password and, in path,
    /// query and fragment, for each value behind a name that ends in pass, passwd, password, pwd, psw,
    /// secret or token, in either case, up to the next "&", ";", "/", "?" or "#".
    [[nodiscard]] std::string log_text() const;

    /// text() with another name and password, which are given decoded: for addresses that a camera
    /// tells without them. Without both the URL has none. Empty for an empty URL.
    [[nodiscard]] std::string with_credentials(std::string_view user,
                                               std::string_view password) const;

    /// The port that a scheme, in lower case, has by default; 0 when none is known. ftp 21, http and
    /// ws 80, https and wss 443, rtsps 322, rtsp and rtspu 554, onvif 80 (devices' web service),
    /// soap.udp 3702 (their discovery).
    [[nodiscard]] static std::uint16_t default_port(std::string_view scheme) noexcept;

private:
    friend class kr_internal::Url_Reader;

    struct Part {
        std::size_t begin = 0;
        std::size_t size = 0;
    };

    [[nodiscard]] std::string_view view(const Part& part) const noexcept
    {
        const std::string_view all(text_); // empty of an object that was moved from
        return part.begin <= all.size() ? all.substr(part.begin, part.size) : std::string_view();
    }

    std::string text_;
    Part scheme_;
    Part user_;
    Part password_;
    Part host_;
    Part zone_;
    Part path_;
    Part query_;
    Part fragment_;
    std::size_t authority_end_ = 0;
    Host_Kind host_kind_ = Host_Kind::name;
    std::uint16_t port_ = 0;
    bool has_port_ = false;
};

/// Whether the normal forms are equal.
inline bool operator==(const KR_Url& left, const KR_Url& right) noexcept
{
    return left.text() == right.text();
}

/// The opposite.
inline bool operator!=(const KR_Url& left, const KR_Url& right) noexcept
{
    return !(left == right);
}

/// Reads a URL with a host by the rules of the WHATWG URL standard (https://url.spec.whatwg.org, its
/// parser without a base), and gives it in that standard's normal form. Accepted is
///
///     scheme "://" [user [":" password] "@"] host [":" port] [path] ["?" query] ["#" fragment]
///
/// - Control characters and blanks at both ends are left out, and tabs and line ends everywhere.
/// - The last "@" of the authority ends name and password, and the first ":" parts them: "@" and ":"
///   in a password need no escape. "/", "?" and "#" do.
/// - Everything that may not stand as it is in user, password, path, query and fragment is encoded,
///   bytes above 127 and zeros included. A "%" stays; a path's "." and ".." are worked in.
/// - The port is 0 to 65535 with any zeros in front; "host:" has none.
/// - http, https, ws, wss and ftp, which the standard calls special: "\" counts as "/", any number of
///   slashes may stand after the colon, the host is decoded and brought to lower case, and one whose
///   last part is a number is an IPv4 address, in any form that inet_aton() takes ("0x7f.1"), or an
///   error. Of all other schemes, rtsp too, the host stays as it is: "CAM7", "010.0.0.5". It is of the
///   kind ipv4 only when it is one in four decimal numbers without zeros in front.
///
/// Not as the standard:
/// - A URL without a host is refused, "rtsp:///x", "cam:554/x" and "mailto:x" for example, and so is
///   the scheme file. The standard takes these where the scheme is not special.
/// - An IPv6 address may have a zone, which the standard refuses: "[fe80::1%25eth0]" (RFC 6874) or
///   "[fe80::1%eth0]". It is letters, digits, "-", ".", "_" and "~".
/// - Names outside of ASCII are not converted (IDNA). Hosts of special schemes with them are refused:
///   give the "xn--" form, which is taken as it stands. Of other schemes they are encoded, byte by
///   byte, as the standard says.
/// - Texts are bytes, UTF-8 or not; a byte that is no UTF-8 is encoded like others.
///
/// returns  an error, and url as it was, for what is no such URL:
///          scheme (where it should be or the "//" is missing), host (the first character that no host has,
///          or the host's begin), port (the first character that is no digit), range (the port's or
///          address's number)
[[nodiscard]] KRCOMMON_EXPORT KR_Parse_Result kr_try_to_url(std::string_view text, KR_Url& url);

/// A text for logs of what may be a URL: of one that kr_try_to_url() accepts its log_text(), of any
/// other the text with "***" for all between the scheme and the last "@", and for values as
/// log_text() has it. What is wrong in an address mostly is its password. Of one that is a URL by
/// accident nothing is known: "rtsp://admin:1/2@cam" is the host admin with the port 1.
[[nodiscard]] KRCOMMON_EXPORT std::string kr_url_log_text(std::string_view text);

/// Encodes a text for any part of a URL, a value of a query too: all but letters, digits and
/// "!'()*-._~" become "%XX".
[[nodiscard]] KRCOMMON_EXPORT std::string kr_percent_encode(std::string_view text);

/// Decodes each "%XX", digits in either case. A "%" without two digits stays as it is, and so does "+".
[[nodiscard]] KRCOMMON_EXPORT std::string kr_percent_decode(std::string_view text);

/// The same, but a "%" without two digits is an error, and out as it was. out may be what text views.
[[nodiscard]] KRCOMMON_EXPORT KR_Parse_Result kr_try_percent_decode(std::string_view text,
                                                                    std::string& out);
