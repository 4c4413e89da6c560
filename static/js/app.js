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
  // A progress notice stays until its result replaces it.
  const autohide = !element.classList.contains('notice-progress');
  if (bootstrap) bootstrap.Toast.getOrCreateInstance(element, { delay: 5000, autohide }).show();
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
  if (kind === 'progress') {
    titleEl.insertAdjacentHTML('afterbegin', '<span class="spinner-border spinner-border-sm me-2" aria-hidden="true"></span>');
  }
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

// ---- side navigation drawer (below 1024 px) -------------------------------

document.addEventListener('click', (event) => {
  if (event.target.closest('[data-nav-open]')) document.body.classList.add('nav-open');
  else if (event.target.closest('[data-nav-close], .nav-entry')) document.body.classList.remove('nav-open');
});
// A boosted navigation replaces the page under any open dialog: drop the
// state dialogs leave on <body>, so the next page starts clean.
document.addEventListener('htmx:beforeSwap', () => {
  document.body.classList.remove('nav-open', 'modal-open');
  document.body.style.removeProperty('overflow');
  document.body.style.removeProperty('padding-right');
  document.querySelectorAll('.modal-backdrop').forEach((b) => b.remove());
});

// ---- page palette ---------------------------------------------------------

const paletteModal = () => {
  const el = document.getElementById('palette');
  return el && window.bootstrap ? window.bootstrap.Modal.getOrCreateInstance(el) : null;
};

function filterPalette() {
  const input = document.querySelector('[data-palette-input]');
  const words = input.value.toLowerCase().split(/\s+/).filter(Boolean);
  let first = null;
  document.querySelectorAll('.palette-entry').forEach((entry) => {
    const text = entry.dataset.search.toLowerCase();
    const match = words.every((w) => text.includes(w));
    entry.hidden = !match;
    entry.classList.remove('selected');
    if (match && !first) first = entry;
  });
  first?.classList.add('selected');
  document.querySelector('[data-palette-empty]').hidden = Boolean(first);
}

// Bootstrap ignores hide() while the opening animation runs; a quick second
// press still closes the palette, once it has opened.
document.addEventListener('show.bs.modal', (e) => { e.target.dataset.opening = '1'; });
document.addEventListener('shown.bs.modal', (e) => {
  delete e.target.dataset.opening;
  if (e.target.dataset.closeWhenOpen) {
    delete e.target.dataset.closeWhenOpen;
    window.bootstrap.Modal.getInstance(e.target)?.hide();
  }
});

function togglePalette() {
  const modal = paletteModal();
  if (!modal) return;
  const el = document.getElementById('palette');
  if (el.dataset.opening) { el.dataset.closeWhenOpen = '1'; return; }
  if (el.classList.contains('show')) { modal.hide(); return; }
  const input = el.querySelector('[data-palette-input]');
  input.value = '';
  filterPalette();
  modal.show();
  el.addEventListener('shown.bs.modal', () => input.focus(), { once: true });
}

function movePaletteSelection(step) {
  const visible = [...document.querySelectorAll('.palette-entry:not([hidden])')];
  if (!visible.length) return;
  const index = visible.findIndex((e) => e.classList.contains('selected'));
  visible.forEach((e) => e.classList.remove('selected'));
  const next = visible[(index + step + visible.length) % visible.length];
  next.classList.add('selected');
  next.scrollIntoView({ block: 'nearest' });
}

const typingInto = (el) => el && (el.matches('input, textarea, select') || el.isContentEditable);

document.addEventListener('keydown', (event) => {
  const paletteKey = (event.key === 'k' || event.key === 'K') && (event.ctrlKey || event.metaKey);
  const slash = event.key === '/' && !event.ctrlKey && !event.metaKey && !event.altKey
    && (!typingInto(event.target) || event.target.matches('[data-palette-input]'));
  if (paletteKey || slash) {
    if (!document.getElementById('palette')) return;
    event.preventDefault();
    togglePalette();
  }
});

document.addEventListener('input', (event) => {
  if (event.target.matches('[data-palette-input]')) filterPalette();
});

document.addEventListener('keydown', (event) => {
  if (!event.target.matches('[data-palette-input]')) return;
  if (event.key === 'ArrowDown') { event.preventDefault(); movePaletteSelection(1); }
  if (event.key === 'ArrowUp') { event.preventDefault(); movePaletteSelection(-1); }
  if (event.key === 'Enter') {
    event.preventDefault();
    document.querySelector('.palette-entry.selected')?.click();
  }
});

// Choosing an entry follows its (boosted) link: the next page arrives
// without a reload and without the palette.
document.addEventListener('click', (event) => {
  if (event.target.closest('[data-palette-open]')) togglePalette();
});

// ---- business-time clock --------------------------------------------------

const clockFormat = new Intl.DateTimeFormat('en-GB', {
  hour: '2-digit', minute: '2-digit', hour12: true, timeZone: 'Asia/Riyadh',
});
function tickClock() {
  const el = document.querySelector('[data-clock-time]');
  if (el) el.textContent = clockFormat.format(new Date()).replace(/\u202f/g, ' ').replace(/AM|PM/, (m) => m.toLowerCase());
}
setInterval(tickClock, 30000);

// ---- offline bar -----------------------------------------------------------

function showConnection() {
  const bar = document.querySelector('[data-offline-bar]');
  if (bar) bar.hidden = navigator.onLine;
}
window.addEventListener('online', showConnection);
window.addEventListener('offline', showConnection);
document.addEventListener('htmx:afterSettle', showConnection);

// ---- confirmation dialog --------------------------------------------------
// A form with data-confirm asks first: data-confirm-title ("Are you sure?"),
// -description, -label ("Confirm"), -cancel ("Cancel"), -variant ("destructive").

document.addEventListener('submit', (event) => {
  const form = event.target;
  if (!form.matches('[data-confirm]') || form.dataset.confirmed === '1') return;
  event.preventDefault();
  event.stopImmediatePropagation();
  const el = document.getElementById('confirm-dialog');
  const d = form.dataset;
  el.querySelector('[data-confirm-title]').textContent = d.confirmTitle || 'Are you sure?';
  el.querySelector('[data-confirm-description]').textContent = d.confirmDescription || '';
  const ok = el.querySelector('[data-confirm-ok]');
  const cancel = el.querySelector('[data-confirm-cancel]');
  ok.textContent = d.confirmLabel || 'Confirm';
  cancel.textContent = d.confirmCancel || 'Cancel';
  ok.className = `btn ${d.confirmVariant === 'destructive' ? 'btn-destructive' : 'btn-primary'}`;
  ok.disabled = false;
  cancel.disabled = false;
  ok.onclick = () => {
    // Loading: both buttons wait for the action; the next page closes it.
    ok.disabled = true;
    cancel.disabled = true;
    ok.insertAdjacentHTML('afterbegin', '<span class="spinner-border spinner-border-sm me-2" aria-hidden="true"></span>');
    form.dataset.confirmed = '1';
    form.requestSubmit();
  };
  window.bootstrap.Modal.getOrCreateInstance(el).show();
}, true);

// ---- dialog keyboard shortcuts --------------------------------------------
// In an open dialog whose form has data-dialog-form and can be saved:
// Ctrl/Meta+Enter saves from anywhere; plain Enter saves from single-line
// fields, but types a new line in text boxes, presses a focused button, and
// picks from an open list.

document.addEventListener('keydown', (event) => {
  if (event.key !== 'Enter') return;
  const dialog = event.target.closest?.('.modal.show');
  const form = dialog?.querySelector('form[data-dialog-form]');
  if (!form) return;
  const save = form.querySelector('[type="submit"]');
  if (!save || save.disabled) return;
  const t = event.target;
  const modified = event.ctrlKey || event.metaKey;
  if (!modified) {
    if (t.matches('textarea') || t.isContentEditable) return;
    if (t.matches('button, [role="button"], a[href]')) return;
    if (t.closest('[role="listbox"], [role="option"], select')
      || (t.matches('[role="combobox"]') && t.getAttribute('aria-expanded') === 'true')) return;
  }
  event.preventDefault();
  event.stopImmediatePropagation();
  form.requestSubmit();
}, true);

// ---- dialogs loaded from the server -----------------------------------------
// A fragment swapped into #modal-host opens as a modal and is removed again
// when it closes.

document.addEventListener('htmx:afterSwap', (event) => {
  if (event.detail.target.id !== 'modal-host') return;
  const modal = event.detail.target.querySelector('[data-auto-open]');
  if (!modal) return;
  modal.addEventListener('hidden.bs.modal', () => modal.remove(), { once: true });
  modal.addEventListener('shown.bs.modal', () => modal.querySelector('input:not([disabled]):not([type=hidden])')?.focus(), { once: true });
  modal.querySelectorAll('form[data-item-form]').forEach(refreshItemForm);
  window.bootstrap.Modal.getOrCreateInstance(modal).show();
});

// ---- background saves -----------------------------------------------------
// The dialog closes at once with a progress notice; the result replaces it
// and the list behind reloads.

let saveCounter = 0;
document.addEventListener('submit', async (event) => {
  const form = event.target;
  if (!form.matches('[data-background-save]')) return;
  event.preventDefault();
  const save = form.querySelector('[type="submit"]');
  if (save?.disabled) return;
  const name = (form.elements.name_en?.value || '').trim();
  const id = `save-${++saveCounter}`;
  const body = new URLSearchParams(new FormData(form));
  window.bootstrap.Modal.getInstance(form.closest('.modal'))?.hide();
  notify({ kind: 'progress', title: `${form.dataset.progress} ${name}…`, id });
  try {
    const res = await fetch(form.action, {
      method: 'POST', body, headers: { Accept: 'application/json', 'X-CSRF-Token': csrfToken() },
    });
    const reply = await res.json().catch(() => ({ ok: false, title: `Save failed: HTTP ${res.status}` }));
    notify({ kind: reply.ok ? 'success' : 'error', title: reply.title || (reply.error ? `Save failed: ${reply.error}` : 'Save failed: Unknown error'), id });
  } catch (e) {
    notify({ kind: 'error', title: `Save failed: ${e.message || 'Unknown error'}`, id });
  }
  const region = document.querySelector('[data-refresh-after-save]');
  if (region?.id && window.htmx) {
    window.htmx.ajax('GET', window.location.href, { target: `#${region.id}`, select: `#${region.id}`, swap: 'outerHTML' });
  }
});

// ---- stock item dialog ----------------------------------------------------

function jsonData(form, name) {
  try { return JSON.parse(form.dataset[name] || 'null'); } catch { return null; }
}

function refreshItemForm(form) {
  const f = form.elements;
  const codes = (form._codes ||= new Set((jsonData(form, 'codes') || []).map((c) => c.toLowerCase())));
  const code = f.item_code.value.trim();
  const taken = !f.item_code.disabled && codes.has(code.toLowerCase());
  f.item_code.classList.toggle('is-invalid', taken);
  const unit = f.unit.value.trim();
  const packed = f.is_packed.checked;
  const packUnit = f.pack_unit.value.trim();
  const pieces = Number(f.pieces_per_pack.value);
  const packValid = !packed || (packUnit !== '' && f.pieces_per_pack.value.trim() !== '' && pieces > 0);
  const valid = (f.item_code.disabled || (code !== '' && !taken)) && f.name_en.value.trim() !== ''
    && unit !== '' && f.source_type.value !== '' && packValid;
  form.querySelector('[type="submit"]').disabled = !valid;

  form.querySelector('[data-pack-fields]').hidden = !packed;
  form.querySelector('[data-pack-note]').textContent =
    `Branches order it by the pack. Stock is auto-converted into the base unit${unit ? ` (${unit})` : ''}.`;
  form.querySelector('[data-cost-suffix]').textContent = `SAR / ${unit || 'unit'}`;
  form.querySelector('[data-pieces-suffix]').textContent = `${unit || 'unit'} per ${packUnit || 'pack'}`;
  const preview = form.querySelector('[data-pack-preview]');
  preview.hidden = !(packed && packValid);
  preview.textContent = `1 ${packUnit || 'Pack'} = ${f.pieces_per_pack.value.trim()} ${unit || 'unit'}`;
}

document.addEventListener('input', (event) => {
  const form = event.target.closest('form[data-item-form]');
  if (form) refreshItemForm(form);
});

document.addEventListener('change', (event) => {
  const form = event.target.closest('form[data-item-form]');
  if (!form) return;
  const f = form.elements;
  if (event.target.matches('[data-unit-choice]')) {
    const custom = event.target.value === '__custom';
    const input = form.querySelector('[data-unit-input]');
    input.hidden = !custom;
    input.value = custom ? '' : event.target.value;
    if (custom) input.focus();
  }
  if (event.target === f.category) {
    // A new category starts its subcategory afresh, with its own suggestions.
    f.subcategory.value = '';
    const byCategory = jsonData(form, 'subcategories') || {};
    const list = form.querySelector('#item-subcategories');
    const all = [...new Set(Object.values(byCategory).flat())].sort();
    const options = f.category.value.trim() ? (byCategory[f.category.value.trim()] || []) : all;
    list.replaceChildren(...options.map((value) => Object.assign(document.createElement('option'), { value })));
  }
  refreshItemForm(form);
});

// ---- page-level error panel -----------------------------------------------

document.addEventListener('click', (event) => {
  if (event.target.closest('[data-reload-page]')) window.location.reload();
});

function reportPageError() {
  const panel = document.querySelector('[data-error-message]');
  if (panel) console.error('[ErrorBoundary]', panel.dataset.errorMessage);
}

// ---- start ----------------------------------------------------------------

document.addEventListener('htmx:afterSettle', reportPageError);
reportPageError();
showConnection();
tickClock();

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', showServerNotices);
else showServerNotices();
document.addEventListener('htmx:afterSettle', showServerNotices);
