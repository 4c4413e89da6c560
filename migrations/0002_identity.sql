-- People who may use the system, the branches that scope them, and the
-- audit trail of workflow actions.
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  full_name TEXT,
  display_name TEXT,
  app_role TEXT,
  role TEXT,
  assigned_branch_ids JSON,
  phone TEXT,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE UNIQUE INDEX users_email ON users (email);

CREATE TABLE branches (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  code TEXT NOT NULL,
  branch_type TEXT DEFAULT 'Branch',
  allowed_store_order_days JSON,
  can_order_central_kitchen_daily BOOLEAN,
  pos_enabled BOOLEAN,
  supports_delivery BOOLEAN,
  area_manager_emails JSON,
  active BOOLEAN,
  notes TEXT,
  odoo_pos_config_id INTEGER,
  odoo_warehouse_id INTEGER,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE INDEX branches_code ON branches (code);

CREATE TABLE audit_log (
  id TEXT PRIMARY KEY,
  user_email TEXT,
  user_full_name TEXT,
  user_role TEXT,
  module TEXT,
  action TEXT,
  entity_name TEXT,
  entity_id TEXT,
  reference_number TEXT,
  branch_id TEXT,
  branch_name TEXT,
  branch_code TEXT,
  old_value_summary TEXT,
  new_value_summary TEXT,
  notes TEXT,
  action_at TIMESTAMP,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE INDEX audit_log_action_at ON audit_log (action_at);
CREATE INDEX audit_log_entity ON audit_log (entity_id);

-- Sign-in accounts. `email_key` is the lower-cased address: sign-in ignores
-- case, the stored `users.email` keeps what was given.
CREATE TABLE auth_accounts (
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  password_hash TEXT,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);

-- Browser sessions, API access and refresh tokens, one-time sign-in links.
-- Only a SHA-256 of each token is kept.
CREATE TABLE auth_tokens (
  id TEXT PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  kind TEXT NOT NULL,
  account_id TEXT,
  email TEXT,
  csrf_token TEXT,
  expires_at TIMESTAMP NOT NULL,
  idle_expires_at TIMESTAMP,
  used_at TIMESTAMP,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE INDEX auth_tokens_account ON auth_tokens (account_id);

-- Failed sign-ins per e-mail and per address, for throttling.
CREATE TABLE sign_in_failures (
  id TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  window_started_at TIMESTAMP NOT NULL,
  locked_until TIMESTAMP,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);

-- Mail the server sent or, without SMTP settings, kept for administrators.
CREATE TABLE mail_outbox (
  id TEXT PRIMARY KEY,
  to_email TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  sent_at TIMESTAMP,
  error TEXT,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
