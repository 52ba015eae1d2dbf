# Configuration of the orders service, in HCL.
#
# quillet exports the stage entries of top-level sections that are maps. An
# HCL block or object is read as a list of maps, so the exported sections
# are written as JSON documents in heredocs; the blocks further down are
# there for the service itself and are not found as scopes.

service_name = "orders"
version      = "2.4.1"
replicas     = 3

defaults = <<EOF
{
  "dev":  {"log_level": "debug", "db_host": "localhost", "db_port": 5432,
           "features": ["search", "export"]},
  "prod": {"log_level": "warn", "db_host": "db.internal.example.net", "db_port": 5432}
}
EOF

environments = <<-EOF
    {
      "dev":  {"public_url": "http://localhost:8080", "debug": true},
      "prod": {"public_url": "https://orders.example.com", "debug": false}
    }
    EOF

# A block: a list of maps, not a scope.
payments {
  dev {
    gateway_url = "https://sandbox.pay.example.com"
    retries     = 3
  }
}

listener "http" {
  address = "0.0.0.0:8080"
  tls     = false
}

listener "metrics" {
  address = "127.0.0.1:9102"
}

health_check {
  path     = "/healthz"
  interval = "10s"
  command  = "curl -fsS http://localhost:8080${path}"
}
