// The browser side of every page: CSRF header on htmx requests, transient
// notices, busy buttons, and the sign-in form. The server decides
// everything; this only shows it and posts what the user did.

const csrfToken = () => document.querySelector('meta[name="csrf-token"]')?.content || '';

document.addEventListener('htmx:configRequest', (event) => {
  event.detail.headers['X-CSRF-Token'] = csrfToken();
});

// ---- notices --------------------------------------------------------------

const host = () => document.getElementById('notices');

function showToast(element) {
  const id = element.dataset.noticeId;
  if (id) {
    host().querySelectorAll(`[data-notice-id="${CSS.escape(id)}"]`).forEach((old) => {
      if (old !== element) old.remove();
    });
  }
  const bootstrap = window.bootstrap;
  if (bootstrap) bootstrap.Toast.getOrCreateInstance(element, { delay: 5000 }).show();
  else element.classList.add('show');
}

export function notify({ kind = 'info', title = '', description = '', id = '' }) {
  const toast = document.createElement('div');
  toast.className = `toast notice notice-${kind}`;
  toast.setAttribute('role', kind === 'error' ? 'alert' : 'status');
  if (id) toast.dataset.noticeId = id;
  const body = document.createElement('div');
  body.className = 'toast-body d-flex gap-2 align-items-start';
  const text = document.createElement('div');
  text.className = 'flex-grow-1';
  const titleEl = document.createElement('div');
  titleEl.className = 'notice-title';
  titleEl.textContent = title;
  text.append(titleEl);
  if (description) {
    const descriptionEl = document.createElement('div');
    descriptionEl.className = 'notice-description';
    descriptionEl.textContent = description;
    text.append(descriptionEl);
  }
  const close = document.createElement('button');
  close.type = 'button';
  close.className = 'btn-close';
  close.setAttribute('aria-label', 'Close');
  close.dataset.bsDismiss = 'toast';
  body.append(text, close);
  toast.append(body);
  host().append(toast);
  showToast(toast);
}

document.body.addEventListener('qordel:notice', (event) => notify(event.detail));

function showServerNotices() {
  host()?.querySelectorAll('.toast:not(.show)').forEach(showToast);
}

// ---- busy buttons ---------------------------------------------------------

function setBusy(form, busy) {
  const button = form.querySelector('[data-busy-text]');
  form.dataset.busy = busy ? '1' : '';
  form.querySelectorAll('input, button, select, textarea').forEach((el) => { el.disabled = busy; });
  if (!button) return;
  if (busy) {
    button.dataset.idleHtml = button.innerHTML;
    button.innerHTML = '<span class="spinner-border spinner-border-sm me-2" aria-hidden="true"></span>';
    button.append(document.createTextNode(button.dataset.busyText));
  } else if (button.dataset.idleHtml) {
    button.innerHTML = button.dataset.idleHtml;
  }
}

document.addEventListener('submit', (event) => {
  const form = event.target;
  if (form.dataset.busy === '1') { event.preventDefault(); return; }
  if (form.matches('[data-sign-in-form]')) { signIn(event, form); return; }
  if (form.querySelector('[data-busy-text]')) {
    // Disable only after the browser has read the fields.
    setTimeout(() => setBusy(form, true), 0);
  }
});

// ---- sign-in --------------------------------------------------------------

async function signIn(event, form) {
  event.preventDefault();
  const data = new FormData(form);
  if (!String(data.get('email') || '').trim() || !data.get('password')) {
    notify({ kind: 'error', title: 'Please enter your email and password', id: 'sign-in' });
    return;
  }
  setBusy(form, true);
  try {
    const res = await fetch(form.action, {
      method: 'POST', body: new URLSearchParams(data), headers: { Accept: 'application/json' },
    });
    const reply = await res.json();
    if (reply.ok) {
      // The sign-in page does not stay in the history.
      window.location.replace(reply.next);
      return;
    }
    notify({ kind: 'error', title: reply.error, id: 'sign-in' });
  } catch {
    notify({ kind: 'error', title: 'Network error — check your internet connection.', id: 'sign-in' });
  }
  setBusy(form, false);
}

// ---- start ----------------------------------------------------------------

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', showServerNotices);
else showServerNotices();
document.addEventListener('htmx:afterSettle', showServerNotices);
