"""Requests made from inside the page, as the page sees their answers."""

FETCH = """
const [path, headers, done] = arguments;
fetch(path, {headers}).then(async (response) => {
  const bytes = new Uint8Array(await response.arrayBuffer());
  const type = response.headers.get("content-type") || "";
  done({
    status: response.status,
    type,
    allowOrigin: response.headers.get("access-control-allow-origin"),
    csp: response.headers.get("content-security-policy"),
    acceptRanges: response.headers.get("accept-ranges"),
    contentRange: response.headers.get("content-range"),
    length: bytes.length,
    head: Array.from(bytes.subarray(0, 16)),
    text: type.startsWith("text/") ? new TextDecoder().decode(bytes) : null,
  });
}).catch((error) => done({ error: String(error) }));
"""


def fetch(session, path, headers=None):
    answer = session.execute_async(FETCH, path, headers or {})
    if "error" in answer:
        raise AssertionError(f"fetch {path} failed: {answer['error']}")
    return answer
