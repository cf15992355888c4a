"""A small W3C WebDriver client over HTTP, enough to drive one web view."""

import json
import urllib.error
import urllib.request


class WebDriverError(Exception):
    pass


def _call(method, url, body=None, timeout=60):
    data = None if body is None else json.dumps(body).encode()
    request = urllib.request.Request(
        url, data=data, method=method, headers={"Content-Type": "application/json"}
    )
    try:
        with urllib.request.urlopen(request, timeout=timeout) as response:
            return json.load(response)["value"]
    except urllib.error.HTTPError as error:
        value = json.load(error).get("value", {})
        raise WebDriverError(f"{value.get('error')}: {value.get('message')}") from None
    except TimeoutError:
        # No answer: the page or the program is stuck somewhere; say where.
        # (Imported here: it uses the harness's process helpers, which import this module.)
        import threads

        threads.print_stuck_threads()
        raise


class Session:
    def __init__(self, driver_url, session_id):
        self._base = f"{driver_url}/session/{session_id}"

    @classmethod
    def start(cls, driver_url, binary, driver="WebKitWebDriver"):
        """Starts `binary` under the WebDriver server `driver` (WebKit's, or
        Microsoft's Edge driver for a WebView2 program) and opens a session."""
        if "msedgedriver" in driver.lower():
            capabilities = {"browserName": "webview2", "ms:edgeOptions": {"binary": binary, "args": []}}
        else:
            capabilities = {"webkitgtk:browserOptions": {"binary": binary, "args": []}}
        value = _call("POST", f"{driver_url}/session", {"capabilities": {"alwaysMatch": capabilities}})
        return cls(driver_url, value["sessionId"])

    @classmethod
    def attach(cls, driver_url):
        """Opens a session on the program already running that the server
        reaches (a WebKit server started with --target=<its inspector address>)."""
        value = _call("POST", f"{driver_url}/session", {"capabilities": {"alwaysMatch": {}}})
        return cls(driver_url, value["sessionId"])

    def execute(self, script, *args):
        """Runs a function body in the page and returns what it returns."""
        return _call("POST", f"{self._base}/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args):
        """Runs a function body whose last argument is the callback for its result."""
        return _call("POST", f"{self._base}/execute/async", {"script": script, "args": list(args)})

    def perform_actions(self, actions):
        """Runs W3C input action sequences, then releases every button and key."""
        _call("POST", f"{self._base}/actions", {"actions": actions})
        _call("DELETE", f"{self._base}/actions")

    def refresh(self):
        """Reloads the page, as the web view's own Reload would, and waits for it."""
        _call("POST", f"{self._base}/refresh", {})

    def url(self):
        return _call("GET", f"{self._base}/url")

    def quit(self):
        try:
            _call("DELETE", self._base, timeout=10)
        except (WebDriverError, OSError):
            pass
