-- Store and central-kitchen orders with their lines and timeline kept as
-- JSON, and the revision diffs that record every reviewer decision.
CREATE TABLE orders (
  id TEXT PRIMARY KEY,
  reference_number TEXT,
  order_type TEXT NOT NULL,
  flow_version TEXT,
  branch_id TEXT NOT NULL,
  branch_code TEXT,
  branch_name TEXT,
  requested_date TEXT,
  delivery_date TEXT,
  status TEXT NOT NULL,
  lines JSON,
  status_timeline JSON,
  submitted_by_email TEXT,
  submitted_at TIMESTAMP,
  branch_notes TEXT,
  is_exception BOOLEAN,
  area_manager_reviewed_by_email TEXT,
  area_manager_reviewed_at TIMESTAMP,
  area_manager_notes TEXT,
  area_manager_rejection_reason TEXT,
  reviewed_by_email TEXT,
  reviewed_at TIMESTAMP,
  store_notes TEXT,
  store_manager_rejection_reason TEXT,
  assigned_driver_email TEXT,
  assigned_driver_at TIMESTAMP,
  driver_pickup_at TIMESTAMP,
  driver_pickup_photo_url TEXT,
  dispatched_at TIMESTAMP,
  dispatched_by_email TEXT,
  received_by_email TEXT,
  received_at TIMESTAMP,
  delivery_photo_url TEXT,
  receive_notes TEXT,
  has_variance BOOLEAN,
  variance_summary JSON,
  variance_acknowledged_at TIMESTAMP,
  variance_acknowledged_by_email TEXT,
  variance_acknowledgement_notes TEXT,
  created_by TEXT,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
-- Two orders can never share a reference, whatever arrives at once.
CREATE UNIQUE INDEX orders_reference ON orders (reference_number);
CREATE INDEX orders_branch_created ON orders (branch_id, created_at);
CREATE INDEX orders_status ON orders (status);
CREATE INDEX orders_day ON orders (requested_date, order_type, branch_id);
CREATE INDEX orders_created ON orders (created_at);

CREATE TABLE revision_diffs (
  id TEXT PRIMARY KEY,
  workflow TEXT NOT NULL,
  entity_id TEXT NOT NULL,
  reference_number TEXT,
  branch_id TEXT,
  branch_name TEXT,
  stage TEXT,
  actor_email TEXT,
  actor_role TEXT,
  actor_role_label TEXT,
  decision TEXT,
  decision_reason TEXT,
  before_status TEXT,
  after_status TEXT,
  line_diffs JSON,
  request_diffs JSON,
  totals JSON,
  summary_text TEXT,
  created_at TIMESTAMP NOT NULL,
  updated_at TIMESTAMP NOT NULL
);
CREATE INDEX revision_diffs_entity ON revision_diffs (entity_id, created_at);
