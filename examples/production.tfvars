// Input variables of the production stack.
region         = "eu-west-1"
instance_type  = "m5.large"
instance_count = 4
disk_size_gb   = 120.5
enable_backups = true

availability_zones = ["eu-west-1a", "eu-west-1b", "eu-west-1c"]

tags = {
  Team        = "platform"
  CostCenter  = "4711"
  Environment = "production"
}

/* Sections for quillet: the default scope reads "default". */
default = <<EOF
{"prod": {"region": "eu-west-1", "log_bucket": "logs-prod-eu", "replicas": 4}}
EOF

user_data = <<-SCRIPT
    #!/bin/sh
    echo "booting ${var.region}"
    SCRIPT
