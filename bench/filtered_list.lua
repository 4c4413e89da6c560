-- wrk script: the list screen's query, one page of one branch's notes with one
-- status, newest first. Branch and status rotate so the run is not one hot
-- result set; each thread starts at its own point in the rotation.
local statuses = { "open", "pending", "closed", "cancelled" }
local branches = 16

local requests = {}
local next_request = 1

local thread_count = 0
function setup(thread)
  thread:set("offset", thread_count * 7)
  thread_count = thread_count + 1
end

-- The access token comes after `--` on wrk's command line.
function init(args)
  local token = args[1]
  if not token or token == "" then error("usage: wrk ... -s filtered_list.lua URL -- ACCESS_TOKEN") end
  local headers = { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer " .. token }
  for b = 0, branches - 1 do
    for _, status in ipairs(statuses) do
      local body = string.format(
        '{"op":"filter","where":{"branch_id":"branch-%02d","status":"%s"},"sort":"-created_at","limit":50}',
        b, status)
      -- Formatted once here: building it per request would load wrk, not the server.
      requests[#requests + 1] = wrk.format("POST", nil, headers, body)
    end
  end
  next_request = (tonumber(offset) or 0) % #requests + 1
end

function request()
  local r = requests[next_request]
  next_request = next_request % #requests + 1
  return r
end
