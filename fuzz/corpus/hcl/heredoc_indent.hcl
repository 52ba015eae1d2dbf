a = <<-EOT
      deeper
    EOT
b = <<EOT
  kept
  EOT
c = <<-EOT
  x

  y
  EOT
