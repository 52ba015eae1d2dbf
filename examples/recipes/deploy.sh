#!/bin/sh
# Deploys one stage with the values of config/app.json.
#   deploy.sh STAGE
set -eu
exports=$(quillet environment -c config/app.json -e "${1:?usage: deploy.sh STAGE}" -p app_) || exit 1
eval "$exports"
echo "deploying to $APP_HOST:$APP_PORT"
