// A browser's side of the sign-in pages, over plain HTTP: cookies kept in
// a jar, forms posted with their CSRF token, redirects not followed.
export class BrowserSession {
  constructor(server) {
    this.server = server;
    this.cookies = new Map();
  }

  cookieHeader() {
    return [...this.cookies].map(([k, v]) => `${k}=${v}`).join('; ');
  }

  remember(res) {
    for (const line of res.headers.getSetCookie()) {
      const [pair, ...attributes] = line.split(';');
      const eq = pair.indexOf('=');
      const name = pair.slice(0, eq).trim();
      const value = pair.slice(eq + 1);
      if (/max-age=0/i.test(attributes.join(';'))) this.cookies.delete(name);
      else this.cookies.set(name, value);
    }
  }

  async get(path, headers = {}) {
    const res = await this.server.fetch(path, { redirect: 'manual', headers: { Cookie: this.cookieHeader(), ...headers } });
    this.remember(res);
    const body = await res.text();
    return { res, status: res.status, body, location: res.headers.get('location') };
  }

  async post(path, fields, headers = {}) {
    const res = await this.server.fetch(path, {
      method: 'POST', redirect: 'manual',
      headers: { Cookie: this.cookieHeader(), 'Content-Type': 'application/x-www-form-urlencoded', ...headers },
      body: new URLSearchParams(fields),
    });
    this.remember(res);
    const body = await res.text();
    return { res, status: res.status, body, location: res.headers.get('location') };
  }

  // The CSRF token a page carries in its forms or meta tag.
  static csrfOf(html) {
    return html.match(/name="_csrf" value="([^"]*)"/)?.[1] ?? html.match(/name="csrf-token" content="([^"]*)"/)?.[1];
  }

  async signIn(email, password, next = '/') {
    const page = await this.get(`/login?next=${encodeURIComponent(next)}`);
    return this.post('/login', { _csrf: BrowserSession.csrfOf(page.body), email, password, next });
  }
}
