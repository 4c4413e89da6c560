// Quantity steppers: a minus button, a text field and a plus button
// ([data-qty-stepper]). The field keeps whatever the user types; a number is
// committed on leaving the field, on Enter, on a button or an arrow key,
// and on submitting the form. Committing clamps to data-min/data-max and,
// with data-integer, keeps whole numbers. This only helps typing: the
// server reads and checks the posted number again.
//
// A committed value raises a bubbling "qty-change" event with
// detail.value; pack hints around the stepper redraw from it.

const REFUSED_IN_WHOLE_MODE = new Set(['.', ',', 'e', 'E', '+', '-']);

function parts(field) {
  const root = field.closest('[data-qty-stepper]');
  return {
    root,
    integer: root.hasAttribute('data-integer'),
    min: root.dataset.min === undefined ? 0 : Number(root.dataset.min),
    max: root.dataset.max === undefined ? undefined : Number(root.dataset.max),
    minus: root.querySelector('[data-step="-1"]'),
    plus: root.querySelector('[data-step="1"]'),
  };
}

function readNumber(text) {
  const n = Number(String(text).trim());
  return Number.isFinite(n) ? n : 0;
}

function commit(field, value) {
  const p = parts(field);
  let n = value ?? readNumber(field.value);  // an empty field commits 0
  if (p.integer) n = Math.trunc(n);
  if (n < p.min) n = p.min;
  if (p.max !== undefined && n > p.max) n = p.max;
  if (Object.is(n, -0)) n = 0;
  field.value = String(n);
  if (!field.disabled) {
    if (p.minus) p.minus.disabled = n <= p.min;
    if (p.plus) p.plus.disabled = p.max !== undefined && n >= p.max;
  }
  field.dispatchEvent(new CustomEvent('qty-change', { bubbles: true, detail: { value: n } }));
  return n;
}

function step(field, by) {
  // Rounded so that 1.1 - 1 shows 0.1, not binary noise.
  commit(field, Math.round((readNumber(field.value) + by) * 1e9) / 1e9);
}

const fieldOf = (el) => el.closest?.('[data-qty-stepper]')?.querySelector('.qty-field');
const isStepperField = (el) => el?.matches?.('[data-qty-stepper] .qty-field');

document.addEventListener('click', (event) => {
  const button = event.target.closest?.('[data-qty-stepper] [data-step]');
  if (!button || button.disabled) return;
  const field = fieldOf(button);
  if (field && !field.disabled) step(field, Number(button.dataset.step));
});

document.addEventListener('keydown', (event) => {
  const field = event.target;
  if (!isStepperField(field)) return;
  if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
    event.preventDefault();
    step(field, event.key === 'ArrowUp' ? 1 : -1);
  } else if (event.key === 'Enter' && !event.ctrlKey && !event.metaKey) {
    // Enter leaves the field (which commits) rather than sending the form.
    event.preventDefault();
    field.blur();
  } else if (parts(field).integer && REFUSED_IN_WHOLE_MODE.has(event.key)) {
    event.preventDefault();
  }
});

// Text that reached a whole-number field by other means (drop, IME) keeps
// only digits and a leading minus sign.
document.addEventListener('input', (event) => {
  const field = event.target;
  if (!isStepperField(field) || !parts(field).integer) return;
  const clean = field.value.replace(/(?!^-)[^0-9]/g, '');
  if (clean !== field.value) field.value = clean;
});

// Pasting 1,000 or 1.5 into a whole-number field keeps the digits and
// minus signs and commits them: 1000 and 15.
document.addEventListener('paste', (event) => {
  const field = event.target;
  if (!isStepperField(field) || !parts(field).integer) return;
  const text = event.clipboardData?.getData('text') ?? '';
  if (!/[.,eE]/.test(text)) return;
  event.preventDefault();
  field.value = text.replace(/[^0-9-]/g, '');
  commit(field);
});

document.addEventListener('focusout', (event) => {
  if (isStepperField(event.target)) commit(event.target);
});

// The wheel must not change a quantity by accident: it leaves the field.
document.addEventListener('wheel', (event) => {
  if (isStepperField(event.target) && document.activeElement === event.target) event.target.blur();
}, { passive: true });

// A form sends committed numbers, whichever way it is submitted.
document.addEventListener('submit', (event) => {
  for (const field of event.target.querySelectorAll('[data-qty-stepper] .qty-field')) commit(field);
}, true);

// ---- pack hints -------------------------------------------------------------
// [data-pack-hint="base"]: the stepper edits packs, the hint shows base units.
// [data-pack-hint="packs"]: the stepper edits base units, the hint shows packs.

function formatQty(value) {
  const n = Number(value);
  if (!Number.isFinite(n)) return '0';
  if (Math.abs(n - Math.round(n)) < 1e-9) return String(Math.round(n) || 0);
  return String(Number(n.toFixed(2)));
}

document.addEventListener('qty-change', (event) => {
  const box = event.target.closest('[data-pack-hint]');
  const hint = box?.querySelector('[data-hint]');
  if (!hint) return;
  const { pieces, unit, label, rule } = box.dataset;
  const value = event.detail.value;
  if (value <= 0) {
    hint.textContent = rule;
  } else if (box.dataset.packHint === 'base') {
    hint.textContent = `= ${formatQty(value * Number(pieces))}${unit ? ` ${unit}` : ''}`;
  } else {
    hint.textContent = `= ${formatQty(value / Number(pieces))} ${label}`;
  }
});
